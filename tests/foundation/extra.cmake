# The foundation's end-to-end tests run a small driver built from the same sources as
# the tool: each scenario starts the run, makes one operation fail or one signal
# arrive, and lets the run end as the tool would.
add_executable(foundation_driver ${CMAKE_CURRENT_LIST_DIR}/foundation_driver.cpp)
target_link_libraries(foundation_driver PRIVATE defslice_core)
target_compile_definitions(defslice_tests PRIVATE FOUNDATION_DRIVER="$<TARGET_FILE:foundation_driver>")
add_dependencies(defslice_tests foundation_driver)
