# The installed extras: the desktop entry and the AppStream metainfo pass
# their validators with no error or warning, and the manual pages and the bash
# completion agree with the programs.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(NIMBREL_DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
find_program(NIMBREL_APPSTREAMCLI appstreamcli REQUIRED)
find_program(NIMBREL_GROFF groff REQUIRED)

set(NIMBREL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(NIMBREL_APP_ID org.nimbrel.Nimbrel)

# Both validators exit with 0 on warnings (appstreamcli on infos too); their
# output decides. Pedantic notes from appstreamcli are let through.
add_test(NAME packaging.desktop_entry_validates
         COMMAND ${NIMBREL_DESKTOP_FILE_VALIDATE} ${NIMBREL_PACKAGING_DIR}/${NIMBREL_APP_ID}.desktop)
set_tests_properties(packaging.desktop_entry_validates PROPERTIES FAIL_REGULAR_EXPRESSION "error:|warning:")
add_test(NAME packaging.metainfo_validates
         COMMAND ${NIMBREL_APPSTREAMCLI} validate --no-net ${NIMBREL_PACKAGING_DIR}/${NIMBREL_APP_ID}.metainfo.xml)
set_tests_properties(packaging.metainfo_validates PROPERTIES FAIL_REGULAR_EXPRESSION "E: |W: |I: ")

function(nimbrel_packaging_test name script)
  add_test(NAME packaging.${name} COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/${script} ${ARGN})
  set_tests_properties(packaging.${name} PROPERTIES
    TIMEOUT 60
    LABELS packaging
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
endfunction()

nimbrel_packaging_test(desktop_metadata test_desktop_metadata.py
  --packaging ${NIMBREL_PACKAGING_DIR} --app-id ${NIMBREL_APP_ID} --version ${PROJECT_VERSION}
  --catalog ${PROJECT_SOURCE_DIR}/src/scanner/catalog.cpp)
# The window's page is checked against the window program when it is built.
set(NIMBREL_MAN_WINDOW "")
if(TARGET nimbrel)
  set(NIMBREL_MAN_WINDOW --window $<TARGET_FILE:nimbrel>)
endif()
nimbrel_packaging_test(man_pages test_man_pages.py
  --cli $<TARGET_FILE:nimbrel-cli> --version ${PROJECT_VERSION} ${NIMBREL_MAN_WINDOW}
  --catalog ${PROJECT_SOURCE_DIR}/src/scanner/catalog.cpp
  ${NIMBREL_PACKAGING_DIR}/man/nimbrel.1 ${NIMBREL_PACKAGING_DIR}/man/nimbrel-cli.1)
nimbrel_packaging_test(bash_completion test_completion.py
  --cli $<TARGET_FILE:nimbrel-cli> --completion ${NIMBREL_PACKAGING_DIR}/bash-completion/nimbrel-cli)
