# Host name, tone output, data protection and executable path.
plova_gtest(test_platform_services
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DataProtectionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HostAndExecutableTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ToneTest.cpp
  LIBS plova_platform)
