# Cell store, row and column tables, workbook, worksheets, ranges and their facades.
set(plova_xls_model_sources
  ${CMAKE_CURRENT_LIST_DIR}/XLSA1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSCellHeap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSRowColInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSWorkbook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSRange.cpp
)
add_library(plova_xls_model STATIC ${plova_xls_model_sources})
target_include_directories(plova_xls_model PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(plova_xls_model PUBLIC plova_xls_formats plova_runtime PRIVATE plova_platform_memory)

# For the tests: the same model with range and facade objects recycled, as release builds have them
# (sanitizer builds otherwise give them back to the heap).
if(PLOVA_TESTS)
  add_library(plova_xls_model_recycled STATIC EXCLUDE_FROM_ALL ${plova_xls_model_sources})
  target_compile_definitions(plova_xls_model_recycled PRIVATE PLOVA_XLS_RECYCLE=1)
  target_include_directories(plova_xls_model_recycled PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(plova_xls_model_recycled PUBLIC plova_xls_formats plova_runtime PRIVATE plova_platform_memory)
endif()
