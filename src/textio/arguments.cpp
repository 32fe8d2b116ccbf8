/*
 * Keeps the argument pointers without copying the words, then fills blank-padded buffers on
 * request.
 */
#include "textio/arguments.h"

#include <cstddef>

namespace defslice {
namespace {

int kept_argc = 0;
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
  // A longer word is cut at the buffer's size; no terminator is copied.
  for (std::size_t i = 0; i < buffer.size() && word[i] != '\0'; ++i) buffer[i] = word[i];
}

}  // namespace defslice
