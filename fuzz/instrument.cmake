# The fuzz build (scripts/fuzz): clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, and libFuzzer's coverage counters in every library of
# ours, so the fuzzer sees the branches it reaches inside the back end. Included
# from the top CMakeLists.txt before any target is defined.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "SHELVORA_FUZZ needs clang (scripts/fuzz configures clang-16)")
endif()
if(SHELVORA_BUILD_WINDOW)
  message(FATAL_ERROR "SHELVORA_FUZZ builds no window: configure with -DSHELVORA_BUILD_WINDOW=OFF")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
# libstdc++ 12 offers <expected> only when __cpp_concepts says 202002; clang 16
# implements what <expected> uses (conditionally trivial special members) but still
# reports 201907.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-U__cpp_concepts> $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>
                    -Wno-builtin-macro-redefined)
