# Checks of the model generator (tools/defslice-make-model): same bytes for the same
# arguments, and the record and value counts of the plain and the messy spelling.
add_test(NAME make_model.records_and_determinism
  COMMAND ${CMAKE_COMMAND}
    -DGENERATOR=$<TARGET_FILE:defslice-make-model>
    "-DEMULATOR=${DEFSLICE_TEST_EMULATOR}"
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/make_model_check
    -P ${CMAKE_CURRENT_LIST_DIR}/check_make_model.cmake)
