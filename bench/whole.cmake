# Helper programs of the whole-process benchmark (bench/run_whole.sh): the floor of one write
# call per slice line, and a wrapper that reports the peak memory of a command.
add_executable(write_floor ${CMAKE_CURRENT_LIST_DIR}/write_floor.cpp)
add_executable(peak_rss ${CMAKE_CURRENT_LIST_DIR}/peak_rss.cpp)
