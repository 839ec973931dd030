# Format tables and the shared string table of the spreadsheet engine.
plova_gtest(test_xls_formats
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_formats_colors.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_formats_tables.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_formats_setters.cpp
  LIBS plova_xls_formats)
plova_gtest(test_xls_strings
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_strings.cpp
  LIBS plova_xls_formats)
