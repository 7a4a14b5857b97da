# Tests of WinRar.exe: the pure rules in-process, updates and failures through the real executable, checked with
# unzip and Python's zipfile.
sicherung_add_test(tst_winrar_logic SOURCES tst_winrar_logic.cpp LIBS winrar_core)

sicherung_add_test(tst_winrar_update SOURCES tst_winrar_update.cpp tst_winrar_support.h LIBS winrar_core)
add_dependencies(tst_winrar_update winrar_exe)

sicherung_add_test(tst_winrar_failures SOURCES tst_winrar_failures.cpp tst_winrar_support.h LIBS winrar_core)
add_dependencies(tst_winrar_failures winrar_exe)

# More than 65,535 entries and one sparse file over 4 GiB take one to two minutes on two cores: not part of ctest,
# run by its own command:  cmake --build <build> --target winrar_scale_test
add_executable(tst_winrar_scale EXCLUDE_FROM_ALL tst_winrar_scale.cpp tst_winrar_support.h)
target_link_libraries(tst_winrar_scale PRIVATE Qt6::Test sicherung_warnings)
target_include_directories(tst_winrar_scale PRIVATE ${CMAKE_SOURCE_DIR}/tests)
set_target_properties(tst_winrar_scale PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin AUTOMOC ON)
target_compile_definitions(tst_winrar_scale PRIVATE SICHERUNG_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                                                    SICHERUNG_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(tst_winrar_scale winrar_exe)
add_custom_target(winrar_scale_test
                  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 $<TARGET_FILE:tst_winrar_scale>
                  DEPENDS tst_winrar_scale USES_TERMINAL
                  COMMENT "Archiver at scale: more than 65,535 entries and a file over 4 GiB")
