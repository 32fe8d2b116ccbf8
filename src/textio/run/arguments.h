// The command-line words of the run, kept at its start and handed out by getarg.
#pragma once

#include "textio/units/text_buffer.h"

namespace defslice {

// Keeps the command line for getarg (called by start_run).
void keep_arguments(int argc, char** argv);

// Fills `buffer` with command-line word `position`, cut to 180 bytes and blank-padded;
// a missing word gives an all-blank buffer.
void getarg(int position, text_buffer& buffer);

// True when getarg's buffer holds command-line word `position` whole: the word has
// nothing but blanks past its first 180 bytes (a missing word fits too).
bool argument_fits(int position);

// Command-line word `position` as typed, or nullptr when it is missing.
const char* argument_word(int position);

}  // namespace defslice
