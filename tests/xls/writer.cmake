# BIFF8 writer: bytes of records, and whole workbooks read back by xlrd (tests/support/xls_*.py).
plova_gtest(test_xls_writer_records
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_writer_records.cpp
  LIBS plova_xls_writer)
plova_gtest(test_xls_writer_sst
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_writer_sst.cpp
  LIBS plova_xls_writer)
plova_gtest(test_xls_writer_formats
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_writer_formats.cpp
  LIBS plova_xls_writer)
plova_gtest(test_xls_writer_stream
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_writer_stream.cpp
  LIBS plova_xls_writer)
plova_gtest(test_xls_writer_workbook
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_writer_workbook.cpp
  LIBS plova_xls_writer)
plova_gtest(test_xls_writer_failures
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_writer_failures.cpp
  LIBS plova_xls_writer)
plova_gtest(test_xls_writer_stress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_writer_stress.cpp
  LIBS plova_xls_writer)
plova_gtest(test_xls_writer_libreoffice
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_writer_libreoffice.cpp
  LIBS plova_xls_writer)
