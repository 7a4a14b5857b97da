# Warnings for every target of the project; SICHERUNG_WERROR turns them into errors (CI does).
option(SICHERUNG_WERROR "Treat compiler warnings as errors" OFF)

add_library(sicherung_warnings INTERFACE)
target_compile_options(sicherung_warnings INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
                                                    -Woverloaded-virtual)
if(SICHERUNG_WERROR)
    target_compile_options(sicherung_warnings INTERFACE -Werror)
endif()
