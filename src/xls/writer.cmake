# BIFF8 writer: record buffers, RK numbers, shared strings, format records, worksheet substreams, workbook
# globals and the save into a compound file. No Qt.
add_library(plova_xls_writer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/XLSBlob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSRecordWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSRK.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSSSTWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSFormatRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSSheetWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSGlobals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSWriter.cpp)
target_include_directories(plova_xls_writer PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(plova_xls_writer PUBLIC plova_platform_compound PRIVATE plova_platform_memory)
target_link_libraries(plova_xls_writer PUBLIC plova_xls_model plova_xls_formats)
