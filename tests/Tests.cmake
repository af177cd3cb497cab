if(WIN32 AND CMAKE_CROSSCOMPILING)
  # No GoogleTest package exists for the cross compiler: build it from the
  # distribution's sources with it.
  set(PS30_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources built for the target")
  set(PS30_GTEST_ROOT ${PS30_GOOGLETEST_SOURCE_DIR}/googletest)
  find_package(Threads REQUIRED)
  add_library(ps30_gtest STATIC ${PS30_GTEST_ROOT}/src/gtest-all.cc)
  target_compile_options(ps30_gtest PUBLIC "SHELL:-isystem ${PS30_GTEST_ROOT}/include" PRIVATE -I${PS30_GTEST_ROOT})
  target_link_libraries(ps30_gtest PUBLIC Threads::Threads)
  add_library(ps30_gtest_main STATIC ${PS30_GTEST_ROOT}/src/gtest_main.cc)
  target_link_libraries(ps30_gtest_main PUBLIC ps30_gtest)
  add_library(GTest::gtest ALIAS ps30_gtest)
  add_library(GTest::gtest_main ALIAS ps30_gtest_main)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

if(WIN32 AND CMAKE_CROSSCOMPILING)
  # Tests whose subject the 32-bit Windows build does not have.
  set(PS30_TESTS_NOT_ON_WINDOWS
    # PS30Agent.dll links its own C++ run time statically, so the allocation-
    # failure handler the test program installs is not the one the module reads.
    FrameAllocate.HandlerIsCalledOnceAfterEachRefusedRequest
    FrameAllocate.RetriesEndWhenTheHandlerRemovesItself
    FrameAllocate.ThrowingHandlerIsARefusedRequest
    # Two untouched 1 GiB blocks do not fit a 32-bit address space (and resident
    # memory is read from /proc).
    HostkitServicesTest.HugeUntouchedBlocksCostNoResidentMemory
    # Loads a Linux shared library.
    HostkitServicesTest.ModuleLoadReportsWhyItFailed)
  list(JOIN PS30_TESTS_NOT_ON_WINDOWS ":" PS30_TESTS_NOT_ON_WINDOWS_FILTER)
  message(STATUS "Not run in the Windows build: ${PS30_TESTS_NOT_ON_WINDOWS}")

  # Each test program is one CTest test here, run whole under the emulator:
  # a Wine process start costs a good part of a second on a small machine and
  # starting hundreds of them exposes the run to the emulator's own hiccups.
  function(gtest_discover_tests target)
    add_test(NAME ${target} COMMAND ${target} --gtest_filter=-${PS30_TESTS_NOT_ON_WINDOWS_FILTER})
  endfunction()
endif()

# Shared test support: the Photoshop 3.0 fixture builder and helpers.
file(GLOB PS30_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/support/*.cpp)
add_library(ps30_test_support STATIC ${PS30_TEST_SUPPORT})
target_link_libraries(ps30_test_support PUBLIC hostkit ZLIB::ZLIB GTest::gtest)
ps30_warnings(ps30_test_support)

set(PS30_CORPUS_DIR "${PROJECT_SOURCE_DIR}/../shared/corpus" CACHE PATH "Corpus of real documents")

# Tests of the plug-in's internals, linked with its objects.
file(GLOB PS30_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/unit/*.cpp)
add_executable(ps30_unit_tests ${PS30_UNIT_TESTS} $<TARGET_OBJECTS:ps30plugin_objects>)
target_link_libraries(ps30_unit_tests PRIVATE ps30_test_support hostkit ZLIB::ZLIB GTest::gtest_main)
ps30_warnings(ps30_unit_tests)
gtest_discover_tests(ps30_unit_tests DISCOVERY_TIMEOUT 60)

# Tests through the loaded module, as a host sees it.
file(GLOB PS30_MODULE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/module/*.cpp)
add_executable(ps30_module_tests ${PS30_MODULE_TESTS})
target_link_libraries(ps30_module_tests PRIVATE ps30_test_support hostkit GTest::gtest_main)
# The second module, whose corpus digests ModernCorpusTest compares (skipped when unset).
set(PS30_MODERN_MODULE_PATH "" CACHE FILEPATH "The second module's file, for its corpus test")
target_compile_definitions(ps30_module_tests PRIVATE
  PS30_MODULE_PATH="$<TARGET_FILE:ps30agent>"
  PS30_MODERN_MODULE_PATH="${PS30_MODERN_MODULE_PATH}"
  PS30_CORPUS_DIR="${PS30_CORPUS_DIR}")
add_dependencies(ps30_module_tests ps30agent)
ps30_warnings(ps30_module_tests)
gtest_discover_tests(ps30_module_tests DISCOVERY_TIMEOUT 60)
include(${CMAKE_CURRENT_LIST_DIR}/HostileTests.cmake)

# End-to-end tests of the psd30 tool.
include(${CMAKE_CURRENT_LIST_DIR}/cli/ToolTests.cmake)

if(WIN32 AND CMAKE_CROSSCOMPILING)
  # The Windows platform files' own tests.
  add_executable(ps30_windows_tests ${CMAKE_CURRENT_LIST_DIR}/windows/PlatformFilesTest.cpp)
  target_link_libraries(ps30_windows_tests PRIVATE hostkit GTest::gtest_main)
  target_compile_definitions(ps30_windows_tests PRIVATE PS30_MODULE_PATH="$<TARGET_FILE:ps30agent>")
  add_dependencies(ps30_windows_tests ps30agent)
  ps30_warnings(ps30_windows_tests)
  add_test(NAME ps30_windows_tests COMMAND ps30_windows_tests)
endif()
