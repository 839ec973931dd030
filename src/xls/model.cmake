# Cell store, row and column tables, workbook, worksheets, ranges and their facades.
add_library(plova_xls_model STATIC
  ${CMAKE_CURRENT_LIST_DIR}/XLSA1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSCellHeap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSRowColInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSWorkbook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSRange.cpp
)
target_include_directories(plova_xls_model PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(plova_xls_model PUBLIC plova_xls_formats plova_runtime PRIVATE plova_platform_memory)
