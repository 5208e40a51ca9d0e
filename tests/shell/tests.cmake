# The desktop window's tests: the page's side of the bridge under Node, and
# the built program end to end under a private X server (Xvfb), driven by
# WebKitWebDriver, xdotool and a small drag source.
if(NOT TARGET nimbrel)
  return()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(NIMBREL_NODE node)
pkg_check_modules(NIMBREL_TEST_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)

add_executable(nimbrel_drag_source ${CMAKE_CURRENT_LIST_DIR}/drag_source.cpp)
target_link_libraries(nimbrel_drag_source PRIVATE PkgConfig::NIMBREL_TEST_GTK)

set(NIMBREL_SHELL_TESTS ${CMAKE_CURRENT_LIST_DIR})
set(NIMBREL_SHELL_ARGS
  --binary $<TARGET_FILE:nimbrel>
  --fixtures ${CMAKE_CURRENT_SOURCE_DIR}/fixtures
  --artifacts ${CMAKE_BINARY_DIR}/test-artifacts/shell)

function(nimbrel_shell_test name script)
  add_test(NAME shell.${name}
           COMMAND ${Python3_EXECUTABLE} ${NIMBREL_SHELL_TESTS}/${script} ${NIMBREL_SHELL_ARGS} ${ARGN})
  set_tests_properties(shell.${name} PROPERTIES
    TIMEOUT 90
    LABELS shell
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;PYTHONUNBUFFERED=1")
endfunction()

nimbrel_shell_test(startup_errors test_startup_errors.py)
nimbrel_shell_test(launch test_launch.py)
nimbrel_shell_test(first_paint test_first_paint.py)
nimbrel_shell_test(window test_window.py --page ${PROJECT_SOURCE_DIR}/frontend)
nimbrel_shell_test(drop test_drop.py --drag-source $<TARGET_FILE:nimbrel_drag_source>)
nimbrel_shell_test(dialogs test_dialogs.py)
nimbrel_shell_test(crash test_crash.py)
nimbrel_shell_test(long_call test_long_call.py)
set_tests_properties(shell.long_call PROPERTIES TIMEOUT 200)
nimbrel_shell_test(close_during_clean test_close_during_clean.py)
nimbrel_shell_test(cancel_clean test_cancel_clean.py)
nimbrel_shell_test(results_journey test_results_journey.py)
nimbrel_shell_test(streaming_add test_streaming_add.py)
set_tests_properties(shell.streaming_add PROPERTIES TIMEOUT 200)
nimbrel_shell_test(copy_value test_copy_value.py)
nimbrel_shell_test(keyboard test_keyboard.py)
nimbrel_shell_test(backups test_backups.py)
nimbrel_shell_test(install test_install.py --build-dir ${CMAKE_BINARY_DIR} --exiftool ${NIMBREL_SYSTEM_EXIFTOOL}
  --packaging ${PROJECT_SOURCE_DIR}/packaging)

if(NIMBREL_NODE)
  add_test(NAME shell.bridge_script COMMAND ${NIMBREL_NODE} --test ${NIMBREL_SHELL_TESTS}/bridge.test.mjs)
  set_tests_properties(shell.bridge_script PROPERTIES TIMEOUT 30 LABELS shell)
endif()

# The window's parts that need no window: the command line and the pictures
# of queued photos.
file(GLOB NIMBREL_SHELL_UNIT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
add_executable(nimbrel_shell_tests ${NIMBREL_SHELL_UNIT_SOURCES})
target_include_directories(nimbrel_shell_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(nimbrel_shell_tests PRIVATE
  NIMBREL_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
  NIMBREL_BUILD_DIR="${CMAKE_BINARY_DIR}")
# zlib writes a PNG header the decoder must refuse.
find_package(ZLIB REQUIRED)
target_link_libraries(nimbrel_shell_tests PRIVATE nimbrel_shell ZLIB::ZLIB GTest::gtest GTest::gtest_main)
gtest_discover_tests(nimbrel_shell_tests TEST_PREFIX "shell." DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 60 LABELS shell)
