# The writer's test driver: frames a run and performs the output statements named on its
# command line, for the tests that look at a run from outside.
add_executable(writer_driver ${CMAKE_CURRENT_LIST_DIR}/writer_driver.cpp)
target_link_libraries(writer_driver PRIVATE defslice_core)
add_dependencies(defslice_tests writer_driver)
target_compile_definitions(defslice_tests PRIVATE WRITER_DRIVER="$<TARGET_FILE:writer_driver>")
