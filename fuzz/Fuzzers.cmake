# libFuzzer targets (clang only, with AddressSanitizer and UndefinedBehaviorSanitizer):
#   fuzz_import  the whole import of one document through the loaded module and hostkit
#   fuzz_rows    DecodePackBits and the row reader alone
# The plug-in and hostkit are instrumented for coverage here, so this tree is a
# fuzzing tree: configure it on its own (scripts/fuzz-smoke.sh does).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "BUILD_FUZZERS needs clang (for example -DCMAKE_CXX_COMPILER=clang++-14)")
endif()

set(PS30_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(PS30_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)

# Coverage and sanitizers for the code under test. PUBLIC on hostkit, so that
# whatever links it is linked with the sanitizer run-times.
target_compile_options(ps30plugin_objects PRIVATE ${PS30_FUZZ_COVERAGE} ${PS30_FUZZ_SANITIZERS})
# The module finds the sanitizer run-times in the fuzzer that loads it: clang
# links them into executables only, so the module's own --no-undefined is lifted.
target_link_options(ps30agent PRIVATE -fsanitize=address,undefined -Wl,-z,undefs)
target_compile_options(hostkit PUBLIC ${PS30_FUZZ_SANITIZERS})
target_compile_options(hostkit PRIVATE ${PS30_FUZZ_COVERAGE})
target_link_options(hostkit PUBLIC -fsanitize=address,undefined)

add_executable(fuzz_import ${CMAKE_CURRENT_LIST_DIR}/FuzzImport.cpp)
target_link_libraries(fuzz_import PRIVATE hostkit)
target_compile_options(fuzz_import PRIVATE -fsanitize=fuzzer ${PS30_FUZZ_SANITIZERS})
target_link_options(fuzz_import PRIVATE -fsanitize=fuzzer)
target_compile_definitions(fuzz_import PRIVATE PS30_MODULE_PATH="$<TARGET_FILE:ps30agent>")
add_dependencies(fuzz_import ps30agent)
ps30_warnings(fuzz_import)

# The row reader is linked with the plug-in's objects directly.
add_executable(fuzz_rows ${CMAKE_CURRENT_LIST_DIR}/FuzzRows.cpp $<TARGET_OBJECTS:ps30plugin_objects>)
target_link_libraries(fuzz_rows PRIVATE hostkit ZLIB::ZLIB)
target_compile_options(fuzz_rows PRIVATE -fsanitize=fuzzer ${PS30_FUZZ_SANITIZERS})
target_link_options(fuzz_rows PRIVATE -fsanitize=fuzzer)
ps30_warnings(fuzz_rows)
