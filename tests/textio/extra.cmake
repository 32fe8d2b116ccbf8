# The exhaustive check of the number fields: every binary32 bit pattern against the C
# library's printing. Takes minutes, so it is built but not part of the default test run:
#   ./build/number_format_exhaustive [all|real|integer|integer-all]
find_package(Threads REQUIRED)
add_executable(number_format_exhaustive ${CMAKE_CURRENT_LIST_DIR}/number_format_exhaustive.cpp)
target_include_directories(number_format_exhaustive PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(number_format_exhaustive PRIVATE defslice_core Threads::Threads)
set_target_properties(number_format_exhaustive PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
