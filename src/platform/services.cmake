# plova_platform: host name, tone output, data protection, executable path. No Qt.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PLOVA_SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(PLOVA_ALSA REQUIRED IMPORTED_TARGET alsa)

add_library(plova_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DataProtection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExecutablePath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Tone.cpp
)
target_include_directories(plova_platform PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(plova_platform PRIVATE PkgConfig::PLOVA_SODIUM PkgConfig::PLOVA_ALSA)
