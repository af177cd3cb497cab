# Sourced by the build scripts: CMake builds and CTest runs use as many jobs
# as the environment asks for (CMAKE_BUILD_PARALLEL_LEVEL, CTEST_PARALLEL_LEVEL),
# by default one per processor.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$CMAKE_BUILD_PARALLEL_LEVEL}"
