# Cell store, workbook model and ranges.
plova_gtest(test_xls_cellheap
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_model_cellheap.cpp
  LIBS plova_xls_model)
plova_gtest(test_xls_model
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_model_workbook.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_model_format.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_model_refcounts.cpp
  LIBS plova_xls_model)
# The same workbook tests with range and facade objects recycled (the release builds' allocation).
plova_gtest(test_xls_model_recycled
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_model_workbook.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_model_format.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_model_refcounts.cpp
  LIBS plova_xls_model_recycled)
