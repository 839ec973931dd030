# Format tables (colours, palette, interning lists, fonts, borders, fills, XFs, number formats, named
# styles) and the shared string table of the spreadsheet engine.
add_library(plova_xls_formats STATIC
  ${CMAKE_CURRENT_LIST_DIR}/XLSColor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSHash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSNumFormats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSStyles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XLSStringTable.cpp
)
target_include_directories(plova_xls_formats PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(plova_xls_formats PUBLIC plova_runtime)
