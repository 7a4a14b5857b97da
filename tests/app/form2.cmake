sicherung_add_test(tst_form2_widgets SOURCES tst_form2_widgets.cpp LIBS sicherung_gui)
sicherung_add_test(tst_form2 SOURCES tst_form2.cpp LIBS sicherung_gui)
