# The layers of the tool, lowest first. Each layer is a static library that links
# only the layers below it:
#
#   defslice_text     scan/, convert/ and the message table: bytes to values, pure
#   defslice_units    the unit table, connections by name, settings parsers, text
#                     buffers, and the run's marks (signal marks, environment truth,
#                     floating-point mode); reports nothing
#   defslice_records  the readers and writers over a record source or a connection,
#                     returning a message number; reports nothing
#   defslice_run      everything that reports or ends the run: the statements that own
#                     a unit (open, close, read, write), the reporter and its switches,
#                     the traceback, the run's frame, the command line
#   defslice_model    src/model/: the one reader of the model over the pure readers
#   defslice_slice    src/slice/, the tool's own logic
#
# A file's folder says what it is about, its layer whom it may call: read/ and write/
# hold both pure readers (records) and the statements that report (run).
set(DEFSLICE_TEXTIO ${PROJECT_SOURCE_DIR}/src/textio)

file(GLOB DEFSLICE_TEXT_SOURCES CONFIGURE_DEPENDS
  ${DEFSLICE_TEXTIO}/scan/*.cpp
  ${DEFSLICE_TEXTIO}/convert/*.cpp
  ${DEFSLICE_TEXTIO}/*.cpp)
set(DEFSLICE_UNITS_SOURCES
  ${DEFSLICE_TEXTIO}/units/file_connection.cpp
  ${DEFSLICE_TEXTIO}/units/settings.cpp
  ${DEFSLICE_TEXTIO}/units/text_buffer.cpp
  ${DEFSLICE_TEXTIO}/units/unit_table.cpp
  ${DEFSLICE_TEXTIO}/run/environment.cpp
  ${DEFSLICE_TEXTIO}/run/floating_point_mode.cpp
  ${DEFSLICE_TEXTIO}/run/signal_marks.cpp)
set(DEFSLICE_RECORDS_SOURCES
  ${DEFSLICE_TEXTIO}/read/fixed_field_reader.cpp
  ${DEFSLICE_TEXTIO}/read/free_form_reader.cpp
  ${DEFSLICE_TEXTIO}/read/real_record.cpp
  ${DEFSLICE_TEXTIO}/read/record_reader.cpp
  ${DEFSLICE_TEXTIO}/write/record_writer.cpp)
set(DEFSLICE_RUN_SOURCES
  ${DEFSLICE_TEXTIO}/read/read_statements.cpp
  ${DEFSLICE_TEXTIO}/write/free_form_writer.cpp
  ${DEFSLICE_TEXTIO}/units/units.cpp
  ${DEFSLICE_TEXTIO}/run/arguments.cpp
  ${DEFSLICE_TEXTIO}/run/diagnostic_switches.cpp
  ${DEFSLICE_TEXTIO}/run/diagnostics.cpp
  ${DEFSLICE_TEXTIO}/run/message_catalog.cpp
  ${DEFSLICE_TEXTIO}/run/run_frame.cpp
  ${DEFSLICE_TEXTIO}/run/traceback.cpp)

# Every source under src/textio/ belongs to exactly one layer: a new file in a room
# whose files are listed one by one must be placed above.
file(GLOB_RECURSE defslice_textio_all CONFIGURE_DEPENDS ${DEFSLICE_TEXTIO}/*.cpp)
set(defslice_placed ${DEFSLICE_TEXT_SOURCES} ${DEFSLICE_UNITS_SOURCES} ${DEFSLICE_RECORDS_SOURCES}
  ${DEFSLICE_RUN_SOURCES})
foreach(source ${defslice_textio_all})
  list(FIND defslice_placed ${source} at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${source} is in no layer: add it to a layer's list in cmake/layers.cmake")
  endif()
endforeach()

# The layers built so far, lowest first (the fuzz build instruments each of them), and
# their link checks, which the tool's target waits for.
set(DEFSLICE_LAYERS "")
set(DEFSLICE_LAYER_CHECKS "")

# defslice_layer(NAME SOURCES... [LOWER layers...]): the static library NAME from
# SOURCES, linking the layers LOWER (and only those), and its link check.
function(defslice_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SOURCES;LOWER")
  add_library(${name} STATIC ${layer_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  # DEFSLICE_PORTABLE is 1 when every SIMD fast path is off, 0 otherwise; the tests,
  # benchmarks and fuzz targets see the same value as the code they check.
  if(DEFSLICE_PORTABLE)
    target_compile_definitions(${name} PUBLIC DEFSLICE_PORTABLE=1)
  else()
    target_compile_definitions(${name} PUBLIC DEFSLICE_PORTABLE=0)
  endif()
  target_link_libraries(${name} PUBLIC ${layer_LOWER})
  # Every object of the layer, linked with the layers below it alone: a reference to a
  # symbol of a higher layer (or of none) is an undefined reference here. The objects
  # are linked as objects, not from the archive, so none is left out for being unused.
  add_executable(layer_check_${name} ${PROJECT_SOURCE_DIR}/cmake/layer_check_main.cpp
    $<TARGET_OBJECTS:${name}>)
  target_link_libraries(layer_check_${name} PRIVATE ${layer_LOWER})
  set(DEFSLICE_LAYERS ${DEFSLICE_LAYERS} ${name} PARENT_SCOPE)
  set(DEFSLICE_LAYER_CHECKS ${DEFSLICE_LAYER_CHECKS} layer_check_${name} PARENT_SCOPE)
endfunction()

defslice_layer(defslice_text SOURCES ${DEFSLICE_TEXT_SOURCES})
defslice_layer(defslice_units SOURCES ${DEFSLICE_UNITS_SOURCES} LOWER defslice_text)
defslice_layer(defslice_records SOURCES ${DEFSLICE_RECORDS_SOURCES} LOWER defslice_units defslice_text)
defslice_layer(defslice_run SOURCES ${DEFSLICE_RUN_SOURCES}
  LOWER defslice_records defslice_units defslice_text ${CMAKE_DL_LIBS})

# The one reader of the model and its geometry sit on the pure readers only.
file(GLOB DEFSLICE_MODEL_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/model/*.cpp)
defslice_layer(defslice_model SOURCES ${DEFSLICE_MODEL_SOURCES} LOWER defslice_records defslice_units defslice_text)

file(GLOB DEFSLICE_SLICE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/slice/*.cpp)
defslice_layer(defslice_slice SOURCES ${DEFSLICE_SLICE_SOURCES}
  LOWER defslice_model defslice_run defslice_records defslice_units defslice_text ${CMAKE_DL_LIBS})

# Everything of the tool but its main: what the tests, benchmarks and fuzz targets link.
add_library(defslice_core INTERFACE)
target_link_libraries(defslice_core INTERFACE defslice_slice)
