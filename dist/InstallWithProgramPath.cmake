# Run by the install step: writes files whose text names the installed program (@SICHERUNG_PROGRAM@) for the
# prefix of this install, then installs them. file(INSTALL) honours DESTDIR and records the files in the
# manifest. files: pairs of a template (in source_dir) and its destination folder.
function(install_with_program_path source_dir files bindir work_dir)
    set(SICHERUNG_PROGRAM "${bindir}/sicherung")
    if(NOT IS_ABSOLUTE "${bindir}")
        set(SICHERUNG_PROGRAM "${CMAKE_INSTALL_PREFIX}/${SICHERUNG_PROGRAM}")
    endif()
    # Installs to two prefixes may run at once (a package and a test): each writes its own copies.
    string(MD5 key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    while(files)
        list(POP_FRONT files template destination)
        if(NOT IS_ABSOLUTE "${destination}")
            set(destination "${CMAKE_INSTALL_PREFIX}/${destination}")
        endif()
        get_filename_component(name "${template}" NAME_WLE)
        configure_file("${source_dir}/${template}" "${work_dir}/${key}/${name}" @ONLY)
        file(INSTALL "${work_dir}/${key}/${name}" DESTINATION "${destination}")
    endwhile()
    # file(INSTALL) adds to the manifest in this function's scope only: without this, an uninstall from
    # install_manifest.txt would leave the menu entry and the unit behind.
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
