# Tests of the command-line rules and of Cmd.exe (in-process and the built program).
sicherung_add_test(tst_commandline SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_commandline.cpp LIBS sicherung_cmdline)
sicherung_add_test(tst_cmd SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_cmd.cpp LIBS sicherung_cmdexe)
add_dependencies(tst_cmd cmd_exe robocopy)
