# The companion defslice-info: its modules are tested in the one test executable, and its
# end-to-end tests run it (and defslice, on the same files) from the build tree.
target_link_libraries(defslice_tests PRIVATE defslice_info_lib)
target_compile_definitions(defslice_tests PRIVATE
  DEFSLICE_INFO_EXE="$<TARGET_FILE:defslice-info>"
  DEFSLICE_MAKE_MODEL_EXE="$<TARGET_FILE:defslice-make-model>"
  DEFSLICE_FUZZ_CORPORA="${PROJECT_SOURCE_DIR}/fuzz/corpus")
add_dependencies(defslice_tests defslice-info defslice-make-model)
