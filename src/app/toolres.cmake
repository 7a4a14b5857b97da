# The companion programs embedded into the headless library (and so the window) as raw-data resources
# ":/RCDATA/WINRAR" and ":/RCDATA/COMMAND".
# Every build copies the program as it is now into the build tree, so a rebuilt tool is embedded again.
set(TOOLRES_DIR ${CMAKE_CURRENT_BINARY_DIR}/toolres)
set(TOOLRES_FILES)
foreach(TOOLRES_PAIR IN ITEMS "winrar_exe:WINRAR" "cmd_exe:COMMAND")
    string(REPLACE ":" ";" TOOLRES_PAIR ${TOOLRES_PAIR})
    list(GET TOOLRES_PAIR 0 TOOLRES_TARGET)
    list(GET TOOLRES_PAIR 1 TOOLRES_NAME)
    if(TARGET ${TOOLRES_TARGET})
        add_custom_command(OUTPUT ${TOOLRES_DIR}/${TOOLRES_NAME}
                           COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${TOOLRES_TARGET}>
                                   ${TOOLRES_DIR}/${TOOLRES_NAME}
                           DEPENDS ${TOOLRES_TARGET}
                           COMMENT "Embedding ${TOOLRES_TARGET} as resource ${TOOLRES_NAME}"
                           VERBATIM)
        set_source_files_properties(${TOOLRES_DIR}/${TOOLRES_NAME} PROPERTIES GENERATED TRUE
                                                                              QT_RESOURCE_ALIAS ${TOOLRES_NAME})
        list(APPEND TOOLRES_FILES ${TOOLRES_DIR}/${TOOLRES_NAME})
    else()
        message(STATUS "Target ${TOOLRES_TARGET} missing: resource ${TOOLRES_NAME} is not embedded")
    endif()
endforeach()
if(TOOLRES_FILES)
    qt_add_resources(sicherung_headless sicherung_tools PREFIX /RCDATA BASE ${TOOLRES_DIR} FILES ${TOOLRES_FILES})
endif()
