// The file that takes a level's slice text: a regular file, made or replaced, and never
// the export being read (by whatever name or link), a directory, a FIFO or a device.
#pragma once

#include <string>

#include "map/export_file.h"

namespace defslice::map {

// Why the file at `path` cannot take the slice text of the export `input`, as one line;
// empty when it can (a regular file that is not the export, or no file yet). Looks at
// the file without opening it.
std::string output_refusal(const std::string& path, const file_identity& input);

// Why standard output cannot take the slice text: it is the export itself. Empty when
// it can (whatever else it is: a pipe, a terminal, a file).
std::string standard_output_refusal(const file_identity& input);

// Opens the file at `path` for the slice text, made when missing, emptied when not, and
// checks again that it is one output_refusal accepts. Its descriptor, or -1 with the
// reason in `refusal`.
int open_output(const std::string& path, const file_identity& input, std::string& refusal);

}  // namespace defslice::map
