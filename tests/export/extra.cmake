# The companion defslice-export: its modules are tested in the one test executable, and
# its end-to-end tests run it, defslice and the field's own readers of netCDF (ncdump,
# Debian's Python with xarray, CDO, GMT) on the files it writes.
target_link_libraries(defslice_tests PRIVATE defslice_export_lib)
target_compile_definitions(defslice_tests PRIVATE
  DEFSLICE_EXPORT_EXE="$<TARGET_FILE:defslice-export>"
  DEFSLICE_EXPORT_DUMP="${CMAKE_CURRENT_LIST_DIR}/dump_export.py")
add_dependencies(defslice_tests defslice-export)
