# Shared helpers for the project's CMake files.

# Folders with Qt code call this: Qt itself is found once at the top.
# The spreadsheet engine never calls it: it links no Qt.
macro(plova_find_qt)
  set(CMAKE_AUTOMOC ON)
endmacro()

# plova_gtest(NAME SOURCES... LIBS ...): a GoogleTest program registered with ctest, one ctest entry
# per test case so that failures name the case.
function(plova_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    PLOVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PLOVA_TEST_SUPPORT_DIR="${PROJECT_SOURCE_DIR}/tests/support")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}."
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# plova_qtest(NAME SOURCES... LIBS ...): a QtTest program run under the offscreen platform.
function(plova_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  target_compile_definitions(${name} PRIVATE
    PLOVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PLOVA_TEST_SUPPORT_DIR="${PROJECT_SOURCE_DIR}/tests/support")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# plova_bench(NAME SOURCES... LIBS ...): a benchmark program that prints "name: value unit" lines.
# bench/run runs every program built by this function.
function(plova_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
