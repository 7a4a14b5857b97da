#include "TForm2.h"

// Placeholders until the settings file and the start-up environment land.
void TForm2::RW_Ini(bool) {}
void TForm2::FormCreate() {}
void TForm2::writeToolFiles() {}
