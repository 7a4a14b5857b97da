# Tests of robocopy: its rules in-process and the built program on small trees.
sicherung_add_test(tst_robocopy SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_robocopy.cpp LIBS sicherung_robocopy)
add_dependencies(tst_robocopy robocopy)
