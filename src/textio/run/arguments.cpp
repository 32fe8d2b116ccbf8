/*
 * Holds the command line in two file-wide variables that keep_arguments sets and the other
 * functions read. Until it has run, every position counts as missing.
 */
#include "textio/run/arguments.h"

#include <cstddef>
#include <cstring>

namespace defslice {
namespace {

int kept_argc = 0;
// Only the pointer is kept, so the caller's array must outlive every lookup.
char** kept_argv = nullptr;

}  // namespace

void keep_arguments(int argc, char** argv) {
  kept_argc = argc;
  kept_argv = argv;
}

void getarg(int position, text_buffer& buffer) {
  buffer.fill(' ');
  if (position < 0 || position >= kept_argc || kept_argv == nullptr) return;
  const char* word = kept_argv[position];
  for (std::size_t i = 0; i < buffer.size() && word[i] != '\0'; ++i) buffer[i] = word[i];
}

bool argument_fits(int position) {
  const char* word = argument_word(position);
  if (word == nullptr) return true;
  const std::size_t length = std::strlen(word);
  // A word of 183 bytes ending in three blanks fits, because the cut loses only blanks.
  for (std::size_t i = text_buffer_length; i < length; ++i) {
    if (word[i] != ' ') return false;
  }
  return true;
}

const char* argument_word(int position) {
  if (position < 0 || position >= kept_argc || kept_argv == nullptr) return nullptr;
  return kept_argv[position];
}

}  // namespace defslice
