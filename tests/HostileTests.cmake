# Additions for the hostile-input tests, included from tests/CMakeLists.txt
# after ps30_module_tests is defined.

target_compile_definitions(ps30_module_tests PRIVATE
  PS30_REGRESSIONS_DIR="${PROJECT_SOURCE_DIR}/tests/regressions")

# The corpus test hashes delivered rows with SHA-256 from OpenSSL's libcrypto
# (Debian's libssl-dev). The Windows build has no libcrypto: there the test is skipped.
if(NOT WIN32)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_link_libraries(ps30_module_tests PRIVATE OpenSSL::Crypto)
  target_compile_definitions(ps30_module_tests PRIVATE PS30_HAVE_CRYPTO=1)
endif()

# The generator of the fuzzers' seed corpus (fuzz/corpus/ is its output, committed).
add_executable(fuzz_make_seeds ${PROJECT_SOURCE_DIR}/fuzz/MakeSeeds.cpp)
target_link_libraries(fuzz_make_seeds PRIVATE ps30_test_support)
ps30_warnings(fuzz_make_seeds)
