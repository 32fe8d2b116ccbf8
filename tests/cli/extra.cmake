# cmake --install puts the executables, the map script and their man pages under the prefix.
add_test(NAME cli.install_puts_the_tool_and_its_man_page
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
    -DBINDIR=${CMAKE_INSTALL_BINDIR}
    -DMANDIR=${CMAKE_INSTALL_MANDIR}
    -DMAN_PAGE=${PROJECT_SOURCE_DIR}/doc/defslice.1
    -DINFO_MAN_PAGE=${PROJECT_SOURCE_DIR}/doc/defslice-info.1
    "-DEMULATOR=${DEFSLICE_TEST_EMULATOR}"
    -DMAP_MAN_PAGE=${PROJECT_SOURCE_DIR}/doc/defslice-map.1
    "-DEXPORT_MAN_PAGE=$<$<TARGET_EXISTS:defslice-export>:${PROJECT_SOURCE_DIR}/doc/defslice-export.1>"
    -P ${CMAKE_CURRENT_LIST_DIR}/check_install.cmake)
