# Installs the build into a fresh prefix and checks what arrives there: the man page as
# written, and an executable that runs (its usage stop, exit status 2). EMULATOR: the
# command that runs the built executables in a cross build (words joined by blanks).
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(tool "${PREFIX}/${BINDIR}/defslice")
set(page "${PREFIX}/${MANDIR}/man1/defslice.1")
if(NOT EXISTS "${page}")
  message(FATAL_ERROR "no man page at ${page}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${MAN_PAGE}" "${page}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed man page differs from ${MAN_PAGE}")
endif()
execute_process(COMMAND ${emulator} "${tool}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 2 OR NOT out STREQUAL " usage: defslice MODEL_FILE TIME\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed ${tool} without arguments: status ${result}, output [${out}], errors [${err}]")
endif()
file(REMOVE_RECURSE "${PREFIX}")
