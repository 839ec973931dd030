# Large memory areas: sizes, zero fill, alignment and the areas prepared ahead.
plova_gtest(test_platform_memory
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_large_memory.cpp
  LIBS plova_platform_memory)
