# The main window in process driving a real backup: the real Cmd.exe, robocopy and WinRar.exe in a temporary
# program folder, only the shutdown request and the registry faked.
sicherung_add_test(tst_window_backup SOURCES tst_window_backup.cpp LIBS sicherung_gui e2e_support TIMEOUT 180)
add_dependencies(tst_window_backup cmd_exe robocopy winrar_exe)
