# Tests of WinRar.exe: the pure rules in-process, updates and failures through the real executable, checked with
# unzip and Python's zipfile.
sicherung_add_test(tst_winrar_logic SOURCES tst_winrar_logic.cpp LIBS winrar_core)

sicherung_add_test(tst_winrar_update SOURCES tst_winrar_update.cpp tst_winrar_support.h LIBS winrar_core)
add_dependencies(tst_winrar_update winrar_exe)

sicherung_add_test(tst_winrar_failures SOURCES tst_winrar_failures.cpp tst_winrar_support.h LIBS winrar_core)
add_dependencies(tst_winrar_failures winrar_exe)

# More than 65,535 entries and one sparse file over 4 GiB: slow, and left out of the sanitizer run.
sicherung_add_test(tst_winrar_scale SOURCES tst_winrar_scale.cpp tst_winrar_support.h LABELS slow TIMEOUT 900)
add_dependencies(tst_winrar_scale winrar_exe)
