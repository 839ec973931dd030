# Large zero-filled memory areas for the spreadsheet engine's stores. No Qt.
add_library(plova_platform_memory STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LargeMemory.h
  ${CMAKE_CURRENT_LIST_DIR}/linux/LargeMemoryLinux.cpp)
target_include_directories(plova_platform_memory PUBLIC ${PROJECT_SOURCE_DIR}/src)
find_package(Threads REQUIRED)
target_link_libraries(plova_platform_memory PRIVATE Threads::Threads)
