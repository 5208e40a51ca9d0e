# End-to-end tests: a user's day in the real window (the installed program,
# driven through WebDriver, its native dialogs through xdotool, a drop from a
# small drag source), each step checked on the page and on disk. Pictures of
# the window at each step go to test-artifacts/e2e.
if(NOT TARGET nimbrel)
  return()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(NIMBREL_E2E_TESTS ${CMAKE_CURRENT_LIST_DIR})
set(NIMBREL_E2E_ARGS
  --binary $<TARGET_FILE:nimbrel>
  --fixtures ${CMAKE_CURRENT_SOURCE_DIR}/fixtures
  --artifacts ${CMAKE_BINARY_DIR}/test-artifacts/e2e)

function(nimbrel_e2e_test name script timeout)
  add_test(NAME e2e.${name}
           COMMAND ${Python3_EXECUTABLE} ${NIMBREL_E2E_TESTS}/${script} ${NIMBREL_E2E_ARGS} ${ARGN})
  set_tests_properties(e2e.${name} PROPERTIES
    TIMEOUT ${timeout}
    LABELS e2e
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;PYTHONUNBUFFERED=1")
endfunction()

nimbrel_e2e_test(user_day test_user_day.py 240
  --drag-source $<TARGET_FILE:nimbrel_drag_source>
  --build-dir ${CMAKE_BINARY_DIR}
  --exiftool ${NIMBREL_SYSTEM_EXIFTOOL})
nimbrel_e2e_test(missing_engine test_missing_engine.py 90)
