# The page's fakes held to the real service: the records its tests draw
# (tests/frontend/records.json) and the methods its fake bridge answers.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(NIMBREL_NODE node)

add_test(NAME frontend.page_records
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/page-records.py
                 --cli $<TARGET_FILE:nimbrel-cli> --check)
set_tests_properties(frontend.page_records PROPERTIES TIMEOUT 120)

add_executable(nimbrel_method_names ${CMAKE_CURRENT_LIST_DIR}/method_names.cpp)
target_link_libraries(nimbrel_method_names PRIVATE nimbrel_core)
# Built with the test programs, so that every build that runs them has it.
add_dependencies(nimbrel_cli_tests nimbrel_method_names)
if(NIMBREL_NODE)
  add_test(NAME frontend.fake_bridge_methods
           COMMAND ${NIMBREL_NODE} ${CMAKE_CURRENT_LIST_DIR}/method-names.mjs $<TARGET_FILE:nimbrel_method_names>)
  set_tests_properties(frontend.fake_bridge_methods PROPERTIES TIMEOUT 30)
endif()
