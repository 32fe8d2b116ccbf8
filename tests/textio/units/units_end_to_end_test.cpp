// Opening and closing files through units, seen from outside: the failures of an
// open with their system error line, diagnostic line, traceback block and exit status,
// and what an open with status replace or keep does to an existing file.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "support/foundation_run.h"

namespace defslice::testing {
namespace {

// The mask drops the file type bits of st_mode, so the result can be compared directly with an
// octal mode such as 0604.
mode_t mode_of(const std::string& path) {
  struct stat status;
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Binding creates the directory entry, and closing the descriptor does not remove it. What stays
// behind is a socket file, which open() refuses with "No such device or address".
void make_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The length must be strictly smaller, since strcpy also writes the terminating null into
  // sun_path.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// One failing open and the report it must give. In these rows the status also settles the unit:
// "old" is reported on unit 10 and "replace" on unit 30.
struct open_failure_row {
  const char* what;
  const char* status;
  std::string name;   // the name given to the open
  std::string shown;  // the file the diagnostic names, relative to the directory
  // Expected twice: in the parentheses of the diagnostic and as the exit status of the driver.
  int message;
  const char* system_line;  // nullptr: none
  const char* text;         // message text before ", unit"
  int unit;
};

// Different system errors may share a message number: a directory and a symbolic link loop both
// give 30. A missing file gives 29, a plain file in the middle of a path 43 and a socket 42. The
// system's own wording goes on a line before the diagnostic.
TEST(open_failures, report_the_system_error_the_diagnostic_and_the_block_and_exit_with_the_number) {
  const open_failure_row rows[] = {
      {"missing file", "old", "missing.txt", "missing.txt", 29, "No such file or directory", "file not found", 10},
      {"missing directory on the path", "replace", "nodir/out.txt", "nodir/out.txt", 29, "No such file or directory",
       "file not found", 30},
      {"a directory", "old", "adir", "adir", 30, "Is a directory", "open failure", 10},
      {"a plain file used as a directory", "old", "notes.txt/m.txt", "notes.txt/m.txt", 43, "Not a directory",
       "file name specification error", 10},
      {"a loop of symbolic links", "old", "loop", "loop", 30, "Too many levels of symbolic links", "open failure", 10},
      {"a socket", "replace", "sock", "sock", 42, "No such device or address", "no such device", 30},
      {"blanks kept inside, cut outside", "old", "  my model.txt  ", "my model.txt", 29, "No such file or directory",
       "file not found", 10},
      {"dot parts kept", "old", "./sub/../m.txt", "./sub/../m.txt", 29, "No such file or directory", "file not found",
       10},
  };
  for (const open_failure_row& row : rows) {
    SCOPED_TRACE(row.what);
    // Created anew for each row, because the symlink below would fail if "loop" already existed.
    temporary_directory directory;
    ::mkdir((directory / "adir").c_str(), 0755);
    ::mkdir((directory / "sub").c_str(), 0755);
    write_file(directory / "notes.txt", "notes\n");
    // The link's target is its own name, so following it leads back to itself until the system
    // gives up.
    ASSERT_EQ(::symlink("loop", (directory / "loop").c_str()), 0);
    make_socket(directory / "sock");

    const child_result result = run_child(driver_path, in_directory(directory.path(), {"open", row.status, row.name}));
    EXPECT_EQ(result.exit_code(), row.message);
    // A successful open prints an "opened" line, so empty output shows that the driver did not get
    // that far.
    EXPECT_EQ(result.output, "");
    std::vector<std::string> leading;
    if (row.system_line != nullptr) leading.push_back(std::string("recio: ") + row.system_line);
    // The file is shown as the full path with its dot parts left in. For the first row the line
    // reads "recio: severe (29): file not found, unit 10, file " and then the directory followed
    // by "/missing.txt".
    leading.push_back("recio: severe (" + std::to_string(row.message) + "): " + row.text + ", unit " +
                      std::to_string(row.unit) + ", file " + (directory / row.shown));
    expect_report_with_block(result.error, leading);
  }
}

// Both opens are meant to fail, because the path in the diagnostic is what shows how "~" was
// replaced.
TEST(open_failures, a_home_name_is_expanded_before_the_open) {
  temporary_directory directory;
  // A HOME with a component too long for the system: the open fails with the
  // expanded path.
  const std::string long_home = directory / std::string(300, 'n');
  // Linux file systems commonly limit one name to 255 bytes, so a component of 300 is refused by
  // the system and not by the name handling. That is why a system error line is expected as well.
  child_options too_long = in_directory(directory.path(), {"open", "old", "~/m.txt"});
  too_long.environment["HOME"] = long_home;
  const child_result expanded = run_child(driver_path, too_long);
  EXPECT_EQ(expanded.exit_code(), 43);
  expect_report_with_block(
      expanded.error, {"recio: File name too long",
                       "recio: severe (43): file name specification error, unit 10, file " + long_home + "/m.txt"});
  // Without HOME the "~" is dropped.
  child_options no_home = in_directory(directory.path(), {"open", "old", "~/foundation-absent-file.txt"});
  // What remains of the name is "/foundation-absent-file.txt", an absolute path, so the file is
  // looked for in the root directory and not in the working directory.
  no_home.removed_environment.push_back("HOME");
  const child_result dropped = run_child(driver_path, no_home);
  EXPECT_EQ(dropped.exit_code(), 29);
  expect_report_with_block(dropped.error,
                           {"recio: No such file or directory",
                            "recio: severe (29): file not found, unit 10, file /foundation-absent-file.txt"});
}

// In both cases the failure comes before there is a full path to show. The diagnostic therefore
// has "Unknown" in quotes, and no system error line precedes it.
TEST(open_failures, a_name_without_a_path_is_shown_as_unknown_in_quotes) {
  temporary_directory directory;
  // Blanks are trimmed from both ends, which leaves nothing of this name.
  const child_result empty = run_child(driver_path, in_directory(directory.path(), {"open", "old", "   "}));
  EXPECT_EQ(empty.exit_code(), 43);
  expect_report_with_block(empty.error,
                           {"recio: severe (43): file name specification error, unit 10, file \"Unknown\""});

  // A working directory that no longer exists cannot be joined with a relative name.
  const std::string gone = directory / "gone";
  // The directory has to exist at first so that the child can be started in it.
  ASSERT_EQ(::mkdir(gone.c_str(), 0777), 0);
  child_options options = in_directory(gone, {"open", "replace", "deformation.txt"});
  options.remove_directory = true;
  const child_result no_directory = run_child(driver_path, options);
  // This failure has its own number, 121, and its own wording: the unit follows "for unit" instead
  // of the usual ", unit".
  EXPECT_EQ(no_directory.exit_code(), 121);
  expect_report_with_block(
      no_directory.error,
      {"recio: severe (121): Cannot access current working directory for unit 30, file \"Unknown\""});
}

// Nests directories until the working directory is `length` bytes long.
std::string directory_of_length(const std::string& base, std::size_t length) {
  std::string path = base;
  while (path.size() < length) {
    // A component has at most 200 letters, which keeps it below the usual 255-byte limit for one
    // name. The 1 taken off is for the slash: from a base of 20 bytes the first round adds 201 and
    // gives 221.
    const std::size_t step = std::min<std::size_t>(200, length - path.size() - 1);
    // With a single byte left the step is 0; a slash alone would name no new directory, so one
    // letter is used.
    path += "/" + std::string(step == 0 ? 1 : step, 'd');
    // A directory that already exists is accepted. After another error the empty result makes the
    // caller's length check fail.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return {};
  }
  return path;
}

// Two limits lie one byte apart. Linux counts the terminating null in its 4096, so a path of 4096
// bytes passes the name handling and is refused by the system, with a system error line. At 4097
// bytes the name handling refuses it first, so that line is absent and the file is "Unknown".
TEST(open_failures, a_path_of_more_than_4096_bytes_is_a_name_error_without_a_system_error) {
  temporary_directory directory;
  const std::string deep = directory_of_length(directory.path(), 4000);
  // The sums below depend on this exact length, so the test stops if the directory came out
  // longer, shorter or not at all.
  ASSERT_EQ(deep.size(), 4000u);
  // 4000 + "/" + 95 bytes: 4096, handed to the system, which refuses it.
  const std::string fits(95, 'f');
  const child_result at_limit = run_child(driver_path, in_directory(deep, {"open", "old", fits}));
  EXPECT_EQ(at_limit.exit_code(), 43);
  expect_report_with_block(at_limit.error,
                           {"recio: File name too long",
                            "recio: severe (43): file name specification error, unit 10, file " + deep + "/" + fits});
  // One more letter makes 4000 + 1 + 96, or 4097 bytes.
  const child_result beyond = run_child(driver_path, in_directory(deep, {"open", "old", fits + "f"}));
  EXPECT_EQ(beyond.exit_code(), 43);
  expect_report_with_block(beyond.error,
                           {"recio: severe (43): file name specification error, unit 10, file \"Unknown\""});
}

// The Linux device /dev/full can be opened, but writing to it fails with "No space left on
// device". The error therefore arises when the record is written, after the open has been
// reported.
TEST(open_failures, a_write_to_a_full_device_ends_with_38_and_the_system_error) {
  temporary_directory directory;
  const child_result result =
      run_child(driver_path, in_directory(directory.path(), {"open", "replace", "/dev/full", "a record"}));
  // This line on the output shows that the open itself succeeded.
  EXPECT_EQ(result.output, "opened /dev/full read-write\n");
  EXPECT_EQ(result.exit_code(), 38);
  expect_report_with_block(result.error, {"recio: No space left on device",
                                          "recio: severe (38): error during write, unit 30, file /dev/full"});
}

// The inode number and the mode together tell emptying from deleting and creating again: the inode
// shows that it is the same file, and 0604 is not what a new file gets under the common masks.
TEST(open_replace, empties_an_existing_file_in_place_and_keeps_its_mode) {
  temporary_directory directory;
  const std::string slice = directory / "deformation.txt";
  // The old content has 1001 bytes against 5 for the new record, so anything not cut off would
  // show in the final comparison.
  write_file(slice, std::string(1000, 'x') + "\n");
  ::chmod(slice.c_str(), 0604);
  struct stat before;
  ::stat(slice.c_str(), &before);
  const child_result result =
      run_child(driver_path, in_directory(directory.path(), {"open", "replace", "deformation.txt", " new"}));
  EXPECT_EQ(result.exit_code(), 0) << result.error;
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.output, "opened " + slice + " read-write\n");
  EXPECT_EQ(read_file(slice), " new\n");
  struct stat after;
  ::stat(slice.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(mode_of(slice), 0604u);
}

TEST(open_replace, creates_a_missing_file_with_0666_less_the_creation_mask) {
  // The expected modes are 0644 for mask 022, 0666 for mask 0 and 0600 for mask 077.
  for (const mode_t mask : {mode_t{022}, mode_t{0}, mode_t{077}}) {
    temporary_directory directory;
    child_options options = in_directory(directory.path(), {"open", "replace", "deformation.txt"});
    options.umask_value = mask;
    const child_result result = run_child(driver_path, options);
    EXPECT_EQ(result.exit_code(), 0) << result.error;
    EXPECT_EQ(mode_of(directory / "deformation.txt"), 0666u & ~mask);
    // No record was passed to the driver, so the new file must be empty.
    EXPECT_EQ(read_file(directory / "deformation.txt"), "");
  }
}

// Unlike replace, which also empties a file that gets no record, keep puts the cut off until
// something is written. The two runs start from the same content and differ only in the record
// argument.
TEST(open_keep, leaves_the_file_until_the_first_record_and_then_keeps_only_new_records) {
  temporary_directory directory;
  const std::string target = directory / "out.txt";
  write_file(target, "old content that is longer than the record\n");
  // The open alone leaves the content.
  const child_result opened = run_child(driver_path, in_directory(directory.path(), {"open", "keep", "out.txt"}));
  EXPECT_EQ(opened.exit_code(), 0) << opened.error;
  EXPECT_EQ(read_file(target), "old content that is longer than the record\n");
  // The first record cuts what is left of the old content.
  const child_result written =
      run_child(driver_path, in_directory(directory.path(), {"open", "keep", "out.txt", " short"}));
  EXPECT_EQ(written.exit_code(), 0) << written.error;
  // Without the cut, the rest of the longer old line would follow the new record.
  EXPECT_EQ(read_file(target), " short\n");
  // A missing file is created.
  child_options options = in_directory(directory.path(), {"open", "keep", "new.txt", " x"});
  // With a mask of 0 the mode asked for at creation shows unreduced.
  options.umask_value = 0;
  EXPECT_EQ(run_child(driver_path, options).exit_code(), 0);
  EXPECT_EQ(mode_of(directory / "new.txt"), 0666u);
  EXPECT_EQ(read_file(directory / "new.txt"), " x\n");
}

// On a pipe there is no terminal name to report, so the path under /proc serves instead.
TEST(standard_output, is_named_by_its_terminal_or_by_the_process_descriptor_path) {
  temporary_directory directory;
  child_process piped(driver_path, in_directory(directory.path(), {"stdout_path"}));
  // The expected path contains the child's own process number, so the child is held as an object
  // that can be asked for it.
  const pid_t pid = piped.pid();
  const child_result on_pipe = piped.finish();
  EXPECT_EQ(on_pipe.exit_code(), 0);
  EXPECT_EQ(on_pipe.output, "/proc/" + std::to_string(pid) + "/fd/1\n");

  const child_result on_terminal = run_child(driver_path, in_directory(directory.path(), {"stdout_on_terminal"}));
  ASSERT_EQ(on_terminal.exit_code(), 0) << on_terminal.error;
  const std::vector<std::string> lines = split_lines(on_terminal.error);
  // The two lines are indexed below, so their number has to be right first.
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 tests for a prefix. The terminal's number differs from run to run, so
  // only the prefix is fixed and the second line must repeat the first.
  EXPECT_EQ(lines[0].rfind("/dev/pts/", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], lines[0]);
}

// Permission checks need a user that mode bits bind: as root the driver runs as
// "nobody"; the test is skipped when that user cannot run it.
child_result run_unprivileged(const std::string& directory, std::vector<std::string> arguments) {
  child_options options = in_directory(directory, std::move(arguments));
  // A change of user is requested only when the test runs as root; another user is already bound
  // by the mode bits.
  options.as_unprivileged_user = ::geteuid() == 0;
  return run_child(driver_path, options);
}

// The outcome depends on which access is missing. A file that cannot be read gives 9, a read-only
// one opened as "old" is still opened, and a read-only one opened with "replace" gives 38.
TEST(open_permissions, denied_access_reports_9_and_an_unwritable_file_38_or_read_only) {
  temporary_directory directory;
  // The content is written before the mode is lowered, since an ordinary user could not write to
  // the file afterwards.
  write_file(directory / "secret.txt", "x\n");
  ::chmod((directory / "secret.txt").c_str(), 0000);
  write_file(directory / "readable.txt", "x\n");
  ::chmod((directory / "readable.txt").c_str(), 0444);
  write_file(directory / "deformation.txt", "keep me\n");
  ::chmod((directory / "deformation.txt").c_str(), 0444);
  // The mode given to mkdir is reduced by the creation mask, so the chmod that follows sets 0555
  // exactly.
  const std::string locked = directory / "locked";
  ::mkdir(locked.c_str(), 0555);
  ::chmod(locked.c_str(), 0555);

  const child_result secret = run_unprivileged(directory.path(), {"open", "old", "secret.txt"});
  // The first run also tells whether the user can be changed at all, so this check comes before
  // its exit code is judged.
  if (secret.exit_code() == cannot_drop_privileges) GTEST_SKIP() << "the driver cannot run as an unprivileged user";
  EXPECT_EQ(secret.exit_code(), 9);
  expect_report_with_block(
      secret.error, {"recio: Permission denied", "recio: severe (9): permission to access file denied, unit 10, file " +
                                                     (directory / "secret.txt")});

  // Readable but not writable: opened for reading only.
  const child_result readable = run_unprivileged(directory.path(), {"open", "old", "readable.txt"});
  EXPECT_EQ(readable.exit_code(), 0) << readable.error;
  EXPECT_EQ(readable.output, "opened " + (directory / "readable.txt") + " read-only\n");

  // An existing slice file that may not be written: 38 without a system error line,
  // and the file is left as it was.
  const child_result unwritable = run_unprivileged(directory.path(), {"open", "replace", "deformation.txt"});
  EXPECT_EQ(unwritable.exit_code(), 38);
  expect_report_with_block(
      unwritable.error, {"recio: severe (38): error during write, unit 30, file " + (directory / "deformation.txt")});
  // Had the file been emptied before the refusal, the content would be gone.
  EXPECT_EQ(read_file(directory / "deformation.txt"), "keep me\n");

  // A missing slice file in a directory that may not be written.
  const child_result no_create = run_unprivileged(locked, {"open", "replace", "deformation.txt"});
  // Here the system refuses to create the file, so the number is 9 with a system error line, not
  // the 38 given for an existing file.
  EXPECT_EQ(no_create.exit_code(), 9);
  expect_report_with_block(no_create.error, {"recio: Permission denied",
                                             "recio: severe (9): permission to access file denied, unit 30, file " +
                                                 locked + "/deformation.txt"});
}

}  // namespace
}  // namespace defslice::testing
