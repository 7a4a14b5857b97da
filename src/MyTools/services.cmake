# The Linux implementations of the operating-system services (included by CMakeLists.txt in this folder).
add_library(sicherung_services STATIC
    ConsoleWindow.cpp
    FileRunLock.cpp
    LineSplitter.cpp
    LinuxCommandCapture.cpp
    LinuxFileSearch.cpp
    LinuxFileSystem.cpp
    LinuxFolderCopy.cpp
    LinuxProgramRunner.cpp
    LinuxServices.cpp
    LogindShutdown.cpp
    Subprocess.cpp
)
set_target_properties(sicherung_services PROPERTIES AUTOMOC ON)
target_include_directories(sicherung_services PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(sicherung_services PUBLIC Qt6::Core Qt6::Widgets Qt6::DBus sicherung_cmdline sicherung_fileio sicherung_namemask
                                         PRIVATE sicherung_warnings)
