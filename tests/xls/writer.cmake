# BIFF8 writer: bytes of records, and whole workbooks read back by xlrd (tests/support/xls_*.py).
foreach(topic records sst formats stream workbook failures stress libreoffice)
  plova_gtest(test_xls_writer_${topic}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_writer_${topic}.cpp
    LIBS plova_xls_writer)
endforeach()
