# Compound file (OLE2 structured storage) for the spreadsheet engine: libgsf on Linux. No Qt.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PLOVA_GSF REQUIRED IMPORTED_TARGET libgsf-1)

add_library(plova_platform_compound STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CompoundFile.h
  ${CMAKE_CURRENT_LIST_DIR}/linux/CompoundFileGsf.cpp)
target_include_directories(plova_platform_compound PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(plova_platform_compound PRIVATE PkgConfig::PLOVA_GSF)
