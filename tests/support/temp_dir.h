// Files and directories of the tests that run a program from outside: whole-file reads
// and writes, and a fresh temporary directory removed with its content at the end.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace defslice::testing {

// The names in a directory, without "." and "..", sorted; empty when it cannot be read.
inline std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The whole content of a file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the content of a file; a failed write fails the test.
inline void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << "could not write " << path;
}

// A fresh directory under the system's temporary directory (TMPDIR), open to every user
// (some checks run their program as an unprivileged user), named by its resolved path.
// With a `subdirectory`, path() is that subdirectory of it, made at once, and root()
// the directory itself: the program runs in path() and what the test keeps aside goes
// to root(). Everything is removed at the end, whatever permissions a test left on it.
class temporary_directory {
 public:
  explicit temporary_directory(const std::string& subdirectory = "") {
    std::string pattern = (std::filesystem::temp_directory_path() / "defslice-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
      return;
    }
    root_ = std::filesystem::canonical(pattern).string();
    ::chmod(root_.c_str(), 0777);
    path_ = root_;
    if (!subdirectory.empty()) {
      path_ += "/" + subdirectory;
      if (::mkdir(path_.c_str(), 0777) != 0) ADD_FAILURE() << "mkdir " << path_ << ": " << std::strerror(errno);
    }
  }
  ~temporary_directory() {
    if (root_.empty()) return;
    // Every directory readable, writable and searchable first, so that nothing in the
    // tree escapes the removal.
    ::nftw(
        root_.c_str(),
        [](const char* name, const struct stat* status, int type, struct FTW*) {
          if (type == FTW_D || type == FTW_DNR) ::chmod(name, (status->st_mode & 07777) | 0700);
          return 0;
        },
        16, FTW_PHYS);
    std::error_code error;
    std::filesystem::remove_all(root_, error);
    if (error) ADD_FAILURE() << "could not remove " << root_ << ": " << error.message();
  }
  temporary_directory(const temporary_directory&) = delete;
  temporary_directory& operator=(const temporary_directory&) = delete;

  const std::string& path() const { return path_; }
  const std::string& root() const { return root_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& name) const { return file(name); }

  std::string read(const std::string& name) const { return read_file(file(name)); }
  void write(const std::string& name, std::string_view bytes) const { write_file(file(name), bytes); }
  bool exists(const std::string& name) const {
    struct stat status;
    return ::lstat(file(name).c_str(), &status) == 0;
  }

 private:
  std::string root_;
  std::string path_;
};

}  // namespace defslice::testing
