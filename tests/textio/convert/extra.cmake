# Long-running exactness checks of the number conversions. They are separate
# executables, built with the tests but not part of the default test run:
#   build/tests/number_parse_differential --count 5000000
#   build/tests/number_format_exhaustive [all|real|integer|integer-all]

# The exact reference of the text-to-number conversions and its differential run.
set(NUMBER_PARSE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(number_parse_reference STATIC
  ${NUMBER_PARSE_TEST_DIR}/big_unsigned.cpp
  ${NUMBER_PARSE_TEST_DIR}/number_parse_reference.cpp
  ${NUMBER_PARSE_TEST_DIR}/number_text_generator.cpp
  ${NUMBER_PARSE_TEST_DIR}/number_parse_differential.cpp)
target_include_directories(number_parse_reference PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(number_parse_reference PUBLIC defslice_core)

target_link_libraries(defslice_tests PRIVATE number_parse_reference)

add_executable(number_parse_differential ${NUMBER_PARSE_TEST_DIR}/number_parse_differential_main.cpp)
target_link_libraries(number_parse_differential PRIVATE number_parse_reference)

# The exhaustive check of the number fields: every binary32 bit pattern against the C
# library's printing.
find_package(Threads REQUIRED)
add_executable(number_format_exhaustive ${CMAKE_CURRENT_LIST_DIR}/number_format_exhaustive.cpp)
target_include_directories(number_format_exhaustive PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(number_format_exhaustive PRIVATE defslice_core Threads::Threads)
