# End-to-end tests of the psd30 tool, and the program that writes the bundled
# sample document (samples/sample.psd) with the project's fixture builder.
if(NOT TARGET psd30)
  return()
endif()
add_executable(psd30_make_sample ${CMAKE_CURRENT_LIST_DIR}/MakeSample.cpp ${CMAKE_CURRENT_LIST_DIR}/SampleDocument.cpp)
target_link_libraries(psd30_make_sample PRIVATE ps30_test_support)
ps30_warnings(psd30_make_sample)

# Rewrites the committed sample: cmake --build BUILD --target psd30_sample
add_custom_target(psd30_sample
  COMMAND psd30_make_sample ${PROJECT_SOURCE_DIR}/samples/sample.psd
  COMMENT "Writing samples/sample.psd")

set(PS30_CLI_TEST_SOURCES CommandsTest.cpp ConformanceTest.cpp RefusalWordsTest.cpp SampleDocument.cpp ToolRunner.cpp)
if(PS30_WITH_PNG)
  list(APPEND PS30_CLI_TEST_SOURCES ConventionsTest.cpp ExportPngTest.cpp HtmlPageTest.cpp PlacementTest.cpp PngReader.cpp)
  if(NOT WIN32)
    list(APPEND PS30_CLI_TEST_SOURCES SafeOutputTest.cpp)
  endif()
endif()
list(TRANSFORM PS30_CLI_TEST_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_executable(ps30_cli_tests ${PS30_CLI_TEST_SOURCES})
target_link_libraries(ps30_cli_tests PRIVATE ps30_test_support GTest::gtest_main nlohmann_json::nlohmann_json)
if(PS30_WITH_PNG)
  target_link_libraries(ps30_cli_tests PRIVATE PNG::PNG)
endif()
target_compile_definitions(ps30_cli_tests PRIVATE
  PSD30_TOOL_PATH="$<TARGET_FILE:psd30>"
  PS30_MODULE_PATH="$<TARGET_FILE:ps30agent>"
  PS30_SAMPLE_PATH="${PROJECT_SOURCE_DIR}/samples/sample.psd"
  PS30_CORPUS_DIR="${PS30_CORPUS_DIR}")
add_dependencies(ps30_cli_tests psd30 ps30agent)
ps30_warnings(ps30_cli_tests)
gtest_discover_tests(ps30_cli_tests DISCOVERY_TIMEOUT 60)
