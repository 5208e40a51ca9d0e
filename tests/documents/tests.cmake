# Cleaned Office and OpenDocument files judged by readers other than Nimbrel:
# python's zipfile and the packages' own references (check_package.py),
# ffmpeg's hash of the packets of the videos inside, LibreOffice headless, and
# what the fixture script promised for each fixture in
# tests/fixtures/documents.json.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(NIMBREL_SOFFICE soffice REQUIRED)

set(NIMBREL_DOCUMENT_TESTS ${CMAKE_CURRENT_LIST_DIR})

function(nimbrel_documents_test name script timeout)
  add_test(NAME documents.${name}
           COMMAND ${Python3_EXECUTABLE} ${NIMBREL_DOCUMENT_TESTS}/${script}
                   --fixtures ${CMAKE_CURRENT_SOURCE_DIR}/fixtures ${ARGN})
  set_tests_properties(documents.${name} PROPERTIES
    TIMEOUT ${timeout}
    LABELS documents
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;PYTHONUNBUFFERED=1")
endfunction()

nimbrel_documents_test(check_package test_check_package.py 120 --ffmpeg ${NIMBREL_TEST_FFMPEG})
nimbrel_documents_test(clean test_clean_documents.py 900
  --cli $<TARGET_FILE:nimbrel-cli> --soffice ${NIMBREL_SOFFICE} --ffmpeg ${NIMBREL_TEST_FFMPEG})
nimbrel_documents_test(hostile test_hostile_documents.py 300
  --cli $<TARGET_FILE:nimbrel-cli>)
