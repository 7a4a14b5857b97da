# Which folder may include which (ARCHITECTURE.md): every "#include "..."" of a source folder names its own
# folder (a bare name or its folder prefix) or one of the folders it may use. Run by ctest:
#     cmake -DROOT=<source folder> -P IncludeRules.cmake
# The build enforces the rest: src/common and tools/ link no Qt, the services no widgets, and tools/ see
# nothing of src/ but src/common.
cmake_minimum_required(VERSION 3.25)

set(RULES
    "src/common:common"
    "src/MyTools:common MyTools"
    "src/settings:common MyTools settings"
    "src/backup:common MyTools settings backup"
    "src/app:common MyTools settings backup app"
    "tools/cmd:common cmd"
    "tools/robocopy:common robocopy"
    "tools/winrar:common winrar")

set(BROKEN)
foreach(RULE IN LISTS RULES)
    string(REPLACE ":" ";" RULE ${RULE})
    list(GET RULE 0 FOLDER)
    list(GET RULE 1 ALLOWED)
    string(REPLACE " " ";" ALLOWED ${ALLOWED})
    file(GLOB SOURCES ${ROOT}/${FOLDER}/*.h ${ROOT}/${FOLDER}/*.cpp)
    if(NOT SOURCES)
        message(FATAL_ERROR "no sources in ${FOLDER}")
    endif()
    foreach(SOURCE IN LISTS SOURCES)
        file(STRINGS ${SOURCE} INCLUDES REGEX "^#include \"")
        foreach(LINE IN LISTS INCLUDES)
            string(REGEX MATCH "^#include \"([^\"]*)\"" _ "${LINE}")
            set(HEADER ${CMAKE_MATCH_1})
            if(NOT HEADER MATCHES "/")
                continue() # beside the including file
            endif()
            string(REGEX MATCH "^[^/]+" PREFIX ${HEADER})
            if(NOT PREFIX IN_LIST ALLOWED)
                file(RELATIVE_PATH NAME ${ROOT} ${SOURCE})
                list(APPEND BROKEN "${NAME}: ${HEADER}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(BROKEN)
    list(JOIN BROKEN "\n  " TEXT)
    message(FATAL_ERROR "includes across the layers (see ARCHITECTURE.md):\n  ${TEXT}")
endif()
