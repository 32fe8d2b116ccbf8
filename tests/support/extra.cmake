# Test drivers built from the same sources as the tool, for the tests that look at a run
# from outside.
#
# foundation_driver: each scenario starts the run, makes one operation fail or one signal
# arrive, and lets the run end as the tool would.
add_executable(foundation_driver ${CMAKE_CURRENT_LIST_DIR}/foundation_driver.cpp)
target_link_libraries(foundation_driver PRIVATE defslice_core)
target_compile_definitions(defslice_tests PRIVATE FOUNDATION_DRIVER="$<TARGET_FILE:foundation_driver>")
add_dependencies(defslice_tests foundation_driver)

# writer_driver: frames a run and performs the output statements named on its command line.
add_executable(writer_driver ${CMAKE_CURRENT_LIST_DIR}/writer_driver.cpp)
target_link_libraries(writer_driver PRIVATE defslice_core)
add_dependencies(defslice_tests writer_driver)
target_compile_definitions(defslice_tests PRIVATE WRITER_DRIVER="$<TARGET_FILE:writer_driver>")
