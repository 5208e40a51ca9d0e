# The command line, run as a process on the fixtures.
file(GLOB NIMBREL_CLI_TEST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
add_executable(nimbrel_cli_tests ${NIMBREL_CLI_TEST_SOURCES})
target_include_directories(nimbrel_cli_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(nimbrel_cli_tests PRIVATE
  NIMBREL_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
  NIMBREL_BUILD_DIR="${CMAKE_BINARY_DIR}"
  NIMBREL_CLI_PATH="$<TARGET_FILE:nimbrel-cli>")
target_link_libraries(nimbrel_cli_tests PRIVATE nimbrel_cli_parts GTest::gtest GTest::gtest_main)
add_dependencies(nimbrel_cli_tests nimbrel-cli)
gtest_discover_tests(nimbrel_cli_tests TEST_PREFIX "cli." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 180)
