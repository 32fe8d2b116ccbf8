# The exact reference of the number conversions and its long differential run.
# The run is a separate executable, not part of the default test suite:
#   build/tests/number_parse_differential --count 5000000
set(NUMBER_PARSE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(number_parse_reference STATIC
  ${NUMBER_PARSE_TEST_DIR}/big_unsigned.cpp
  ${NUMBER_PARSE_TEST_DIR}/number_parse_reference.cpp
  ${NUMBER_PARSE_TEST_DIR}/number_text_generator.cpp
  ${NUMBER_PARSE_TEST_DIR}/number_parse_differential.cpp)
target_include_directories(number_parse_reference PUBLIC ${NUMBER_PARSE_TEST_DIR}/..)
target_link_libraries(number_parse_reference PUBLIC defslice_core)

target_link_libraries(defslice_tests PRIVATE number_parse_reference)

add_executable(number_parse_differential ${NUMBER_PARSE_TEST_DIR}/number_parse_differential_main.cpp)
target_link_libraries(number_parse_differential PRIVATE number_parse_reference)
