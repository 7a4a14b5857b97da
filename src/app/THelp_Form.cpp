#include "THelp_Form.h"

// Placeholder until the help window lands.
THelp_Form *Help_Form = nullptr;

THelp_Form::THelp_Form(const QString &, MessageBoxes *, QWidget *parent) : QWidget(parent) {}
