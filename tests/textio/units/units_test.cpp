/*
 * Checks how a file name becomes an absolute path and how program arguments are kept and handed
 * out in fixed-size buffers. Name resolution depends on the working directory and HOME, which
 * belong to the whole process, so resolve() sets both, makes the call and puts them back before it
 * reports. The argument test likewise stores its words first, reads them through getarg and
 * finally clears them.
 */
#include "textio/units/units.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"
#include "textio/run/arguments.h"

namespace defslice {
namespace {

// Runs resolve_file_name with the working directory `directory` and HOME as given
// (nullptr: unset); gives the path, or "#" and the message number.
std::string resolve(const std::string& name, const std::string& directory, const char* home) {
  const std::string saved_directory = std::filesystem::current_path().string();
  const char* saved_home_value = std::getenv("HOME");
  // Copied into a string, because the pointer from getenv may no longer hold the old value once
  // HOME is changed.
  const std::string saved_home = saved_home_value != nullptr ? saved_home_value : "";
  if (::chdir(directory.c_str()) != 0) return "chdir failed";
  if (home != nullptr) {
    ::setenv("HOME", home, 1);
  } else {
    ::unsetenv("HOME");
  }
  // The extra byte is for the terminating null, which is checked below at path[length].
  char path[max_path_length + 1];
  std::size_t length = 0;
  const int message = resolve_file_name(name.data(), name.size(), path, length);
  if (saved_home_value != nullptr) {
    ::setenv("HOME", saved_home.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  if (::chdir(saved_directory.c_str()) != 0) return "chdir back failed";
  if (message != 0) return "#" + std::to_string(message);
  EXPECT_EQ(path[length], '\0');
  return std::string(path, length);
}

// Blanks and nulls are trimmed at both ends, but a tab is kept. "~" is replaced only when a slash
// follows, and a relative HOME is itself joined to the working directory: "rel" gives d +
// "/rel/m.txt". Double slashes and dot parts stay as they are.
TEST(file_name_resolution, trims_expands_and_joins_byte_for_byte) {
  testing::temporary_directory directory;
  const std::string& d = directory.path();
  const std::string blanks(170, ' ');
  // The length 9 is given because the string would otherwise end at its first null.
  const std::string nuls("m.txt\0\0 \0", 9);
  struct row {
    std::string name;
    std::string directory;
    const char* home;
    std::string expected;
  };
  const row rows[] = {
      {"m.txt", d, "/home/u", d + "/m.txt"},
      {" model.txt  ", d, "/home/u", d + "/model.txt"},
      {"my model.txt" + blanks, d, "/home/u", d + "/my model.txt"},
      {"./m.txt", d, "/home/u", d + "/./m.txt"},
      {"../x//y/./m.txt", d, "/home/u", d + "/../x//y/./m.txt"},
      {"m.txt", "/", "/home/u", "/m.txt"},
      {"/abs/m.txt", d, "/home/u", "/abs/m.txt"},
      {"  /abs/m.txt ", d, "/home/u", "/abs/m.txt"},
      {nuls, d, "/home/u", d + "/m.txt"},
      {"~/m.txt", d, "/home/u", "/home/u/m.txt"},
      {"~/m.txt", d, "/home/u/", "/home/u//m.txt"},
      {"~/m.txt", d, nullptr, "/m.txt"},
      {"~/m.txt", d, "", "/m.txt"},
      {"~/m.txt", d, "rel", d + "/rel/m.txt"},
      {"~m.txt", d, "/home/u", d + "/~m.txt"},
      {" ~/m.txt", d, "/home/u", "/home/u/m.txt"},
      {"", d, "/home/u", "#43"},
      {blanks, d, "/home/u", "#43"},
      {std::string("\0\0", 2), d, "/home/u", "#43"},
      {"\tm.txt", d, "/home/u", d + "/\tm.txt"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(resolve(r.name, r.directory, r.home), r.expected) << "[" << r.name << "] in " << r.directory;
  }
}

// Replacing "~" leaves 4090 + 6 = 4096 bytes in the first call and 4097 in the second.
TEST(file_name_resolution, a_path_may_have_4096_bytes_but_not_more) {
  const std::string home_4090 = "/" + std::string(4089, 'h');
  EXPECT_EQ(resolve("~/12345", "/", home_4090.c_str()), home_4090 + "/12345");
  EXPECT_EQ(resolve("~/123456", "/", home_4090.c_str()), "#43");
}

TEST(arguments, are_cut_to_180_bytes_and_blank_padded) {
  std::string long_word(200, 'a');
  // Marks the last of the 180 bytes that are kept.
  long_word[179] = 'z';
  std::string words[] = {"defslice", "model.txt", "", long_word, "  x y  ", "caf\xc3\xa9"};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(),
                  words[4].data(), words[5].data(), nullptr};
  keep_arguments(6, argv);
  // Position 6 is one past the last argument; like -1 and 1000 it gives blanks, the same as the
  // empty argument at 2.
  const std::pair<int, std::string> rows[] = {
      {1, "model.txt"}, {2, ""},    {3, long_word.substr(0, 180)}, {4, "  x y"}, {5, "caf\xc3\xa9"}, {6, ""},
      {-1, ""},         {1000, ""},
  };
  for (const auto& [position, expected] : rows) {
    text_buffer buffer;
    // The filler shows up if getarg leaves a byte of the buffer unwritten.
    buffer.fill('#');
    getarg(position, buffer);
    std::string padded = expected;
    padded.resize(text_buffer_length, ' ');
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), padded) << position;
  }
  // Leaves no arguments stored once the local words are gone.
  keep_arguments(0, nullptr);
}

}  // namespace
}  // namespace defslice
