# libFuzzer builds (clang): every target instrumented for the fuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; the fuzz targets under tests/fuzz link libFuzzer's main.
option(SICHERUNG_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(SICHERUNG_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "SICHERUNG_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
