# Checks of the model generator (tools/defslice-make-model): same bytes for the same
# arguments, and the record and value counts of the plain and the messy spelling.
add_test(NAME make_model.records_and_determinism
  COMMAND ${CMAKE_COMMAND}
    -DGENERATOR=$<TARGET_FILE:defslice-make-model>
    "-DEMULATOR=${DEFSLICE_TEST_EMULATOR}"
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/make_model_check
    -P ${CMAKE_CURRENT_LIST_DIR}/check_make_model.cmake)

# The awk programs of tools/defslice-map on tiny slices and texts (no GMT needed).
foreach(case slice limit text)
  add_test(NAME map_awk.${case}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_map_awk.sh ${case}
      ${CMAKE_CURRENT_BINARY_DIR}/map_awk_check/${case} ${PROJECT_SOURCE_DIR}/tools)
  set_tests_properties(map_awk.${case} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()

# tools/defslice-map on slices of several grid geometries, on files that are not slices, and
# on a machine without GMT; where the netCDF library is (defslice-export and the map's helper
# defslice-map-level are built), on exports too: a level against its slice, panels, animations
# and wrong inputs. Each case is one run of tests/tools/check_map.sh; all but without_gmt are
# skipped (status 77) where GMT is not installed. They carry the label map, which CI uses to
# place them (they run GMT or the map script).
set(DEFSLICE_MAP_CASES example global_0_to_359.5 global_minus_180 regional_date_line single_row single_column
    closing_column two_column_global extremes example_colours record_layouts colatitudes outputs texts installed
    not_a_slice without_gmt)
set(DEFSLICE_MAP_EXPORT_ARGUMENTS "")
if(TARGET defslice-map-level)
  list(APPEND DEFSLICE_MAP_CASES export_level panels animate animate_mp4 export_errors)
  set(DEFSLICE_MAP_EXPORT_ARGUMENTS $<TARGET_FILE:defslice-map-level> $<TARGET_FILE:defslice-export>)
endif()
foreach(case ${DEFSLICE_MAP_CASES})
  add_test(NAME map.${case}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_map.sh ${case}
      ${CMAKE_CURRENT_BINARY_DIR}/map_check/${case}
      $<TARGET_FILE:defslice> $<TARGET_FILE:defslice-make-model>
      ${PROJECT_SOURCE_DIR}/tools/defslice-map ${PROJECT_SOURCE_DIR}/examples
      "${DEFSLICE_TEST_EMULATOR}" ${DEFSLICE_MAP_EXPORT_ARGUMENTS})
  set_tests_properties(map.${case} PROPERTIES SKIP_RETURN_CODE 77 LABELS map)
endforeach()
