# Compiler flags of the fuzzing build (KL_FUZZ): every library is instrumented for libFuzzer's
# coverage and built with the address and undefined-behaviour sanitizers; the harnesses link
# libFuzzer itself (fuzz/CMakeLists.txt). Needs clang.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KL_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
