# defslice-map's helper for exports, defslice-map-level: its modules are tested in the one
# test executable, and its runs are compared with defslice's own slices of the same models.
target_link_libraries(defslice_tests PRIVATE defslice_map_lib)
target_compile_definitions(defslice_tests PRIVATE DEFSLICE_MAP_LEVEL_EXE="$<TARGET_FILE:defslice-map-level>")
add_dependencies(defslice_tests defslice-map-level)
