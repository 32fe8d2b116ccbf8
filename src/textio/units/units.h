// Units: the opening and closing of the files connected to units, and the connection of
// standard output. Unit 6 is standard output (connected at its first write), unit 10
// the model file, unit 30 the slice file. Every failure here is reported through
// report_unit_condition and ends the run.
#pragma once

#include <cstddef>

#include "textio/units/text_buffer.h"
#include "textio/units/unit_connection.h"
#include "textio/units/unit_table.h"

namespace defslice {

// old: the file must exist. replace: created (mode 0666 less the umask) or emptied.
// keep: created if missing, never emptied at open (the redirection of unit 6).
enum class open_status { old, replace, keep };

// Resolves a blank-padded name into `path` (at most max_path_length bytes plus a NUL):
// outer blanks (and trailing NULs) removed, "~/" expanded with HOME, a relative name
// joined to the working directory byte for byte. Returns 0, or the message number of
// the failure (43 empty name or path too long, 121 no working directory).
int resolve_file_name(const char* name, std::size_t length, char* path, std::size_t& path_length);

// Refuses a file name that cannot be opened as given (a name longer than the 180-byte
// name buffer): reports message 43 for `unit`, which stays unconnected, naming `name`
// as typed (cut to the longest path), and ends the run.
[[noreturn]] void refuse_file_name(int unit, const char* name);

// The opening of a file by name itself, without the reports and without the connection
// settings: resolves the name into the connection's path and opens the file as
// open_unit does, filling the descriptor and its marks. Returns 0, or the message
// number that open_unit reports (the system error kept in the connection).
int connect_by_name(unit_connection& connection, const char* name, std::size_t length, open_status status);

// Sets the record terminator, wrap margin, output block size and output holding of a
// connection being made (`by_name`: opened on a file name, not unit 6 on standard
// output). Reports the settings' failures for the unit and ends the run; a malformed
// terminator value gives warning 96 once and the run goes on.
void apply_connection_settings(unit_connection& connection, bool by_name);

// Connects the unit for sequential formatted access; returns only on success.
unit_connection& open_unit(int unit, const text_buffer& name, open_status status);

// Writes out held output, closes the descriptor (never 0, 1 or 2) and frees the unit.
void close_unit(int unit);

// Gives unit 6 its descriptor at its first write: descriptor 1, or the file that the
// unit-6 redirection names.
unit_connection& connect_standard_output();

}  // namespace defslice
