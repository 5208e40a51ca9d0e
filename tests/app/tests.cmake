# The page's methods called from the command line, for the records the page's
# tests draw (scripts/page-records.py); built with the test programs.
add_executable(nimbrel_page_calls ${CMAKE_CURRENT_LIST_DIR}/page_calls.cpp)
target_link_libraries(nimbrel_page_calls PRIVATE nimbrel_core)
add_dependencies(nimbrel_tests nimbrel_page_calls)
