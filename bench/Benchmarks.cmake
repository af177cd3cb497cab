# Benchmarks (sources under bench/): the row decoding and storing on the plug-in's
# objects, and whole transfers through the loaded module with hostkit. CI only
# builds them; scripts/bench.sh runs them.
file(GLOB PS30_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
# The PNG encoder's benchmarks need the tool's writers, built with PNG support.
if(NOT TARGET psd30_writers OR NOT PS30_WITH_PNG)
  list(FILTER PS30_BENCH_SOURCES EXCLUDE REGEX "/EncoderBenchmarks\\.cpp$")
endif()
if(PS30_BENCH_SOURCES)
  find_package(benchmark REQUIRED)
  add_executable(ps30_bench ${PS30_BENCH_SOURCES} $<TARGET_OBJECTS:ps30plugin_objects>)
  target_link_libraries(ps30_bench PRIVATE hostkit benchmark::benchmark_main)
  if(TARGET psd30_writers AND PS30_WITH_PNG)
    target_link_libraries(ps30_bench PRIVATE psd30_writers)
  endif()
  target_compile_definitions(ps30_bench PRIVATE PS30_MODULE_PATH="$<TARGET_FILE:ps30agent>")
  add_dependencies(ps30_bench ps30agent)
  ps30_warnings(ps30_bench)
endif()

# Writes the synthetic documents that bench/compare times whole commands on.
add_executable(ps30_bench_document ${CMAKE_CURRENT_LIST_DIR}/tools/WriteBenchDocument.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BenchDocuments.cpp)
ps30_warnings(ps30_bench_document)
