# Compound file: written through libgsf, read back by olefile (tests/support/xls_ole_streams.py).
plova_gtest(test_platform_compound
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_compound_file.cpp
  LIBS plova_platform_compound)
