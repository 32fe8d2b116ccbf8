/*
 * Puts an export's output under a temporary name and renames it onto the target at the end.
 * `create` makes the file and registers its name with the signal handler, `write_out` may be
 * called while the content grows, and then `commit` or `discard` settles it. An empty `temporary_`
 * means nothing is staged, which lets the destructor call `discard` after either one. The
 * registered name is process-wide state, so one staged file at a time is covered by the handler.
 */
#include "export/staged_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "info/report_text.h"

namespace defslice::exporter {
namespace {

// The temporary name for the signal handler, which may only unlink it.
char pending_name[PATH_MAX + 1];
volatile sig_atomic_t pending = 0;

// Calls only async-signal-safe functions. With the default action restored, the raised signal ends
// the process, so its parent sees a death by that signal.
extern "C" void remove_pending_and_end(int signal_number) {
  if (pending != 0) ::unlink(pending_name);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

constexpr int cleaned_signals[] = {SIGINT, SIGTERM, SIGHUP};

void watch(const std::string& name) {
  if (name.size() > PATH_MAX) return;
  // Cleared while the name is copied, so that the handler cannot unlink a half-written name.
  pending = 0;
  std::memcpy(pending_name, name.c_str(), name.size() + 1);
  pending = 1;
  for (int signal_number : cleaned_signals) {
    struct sigaction action {};
    action.sa_handler = remove_pending_and_end;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

// The handlers stay installed; with nothing pending they just end the process.
void unwatch() { pending = 0; }

std::string system_text(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The longest file name in `directory`: the system's own figure where it gives one.
std::size_t name_max_in(const std::string& directory) {
  const long name_max = ::pathconf(directory.c_str(), _PC_NAME_MAX);
  return name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;
}

}  // namespace

std::string target_refusal(const std::string& target, const std::optional<file_identity>& input) {
  struct stat status;
  // `stat` follows links, so a link to the model is recognised as the model. A target that cannot
  // be examined is not refused here.
  if (::stat(target.c_str(), &status) != 0) return {};
  if (input && *input == identity_of(status)) return "it is the model file being exported";
  if (S_ISDIR(status.st_mode)) return "it is a directory";
  if (!S_ISREG(status.st_mode)) return "it is " + file_kind(status.st_mode) + ", not a regular file";
  return {};
}

std::string temporary_pattern(const std::string& target, std::size_t name_max) {
  constexpr std::string_view suffix = ".part-XXXXXX";
  const std::size_t slash = target.rfind('/');
  const std::size_t base_start = slash == std::string::npos ? 0 : slash + 1;
  std::string_view base = std::string_view(target).substr(base_start);
  // Room for the base after the leading dot and the 12 bytes of suffix: a limit of 255 leaves 242.
  const std::size_t room = name_max > suffix.size() + 1 ? name_max - suffix.size() - 1 : 0;
  if (base.size() > room) {
    // `base[cut]` is the first byte dropped. If it continues a character, the cut moves back to
    // that character's lead byte: a two-byte character at bytes 241 and 242 with room for 242
    // leaves 241 bytes.
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;  // a UTF-8 continuation
    base = base.substr(0, cut);
  }
  return target.substr(0, base_start) + "." + std::string(base) + std::string(suffix);
}

std::string default_output_name(std::string_view model) {
  while (model.size() > 1 && model.back() == '/') model.remove_suffix(1);
  const std::size_t slash = model.rfind('/');
  std::string_view base = slash == std::string_view::npos ? model : model.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  // Only the last extension goes: "a/b.tar.gz" gives "b.tar.nc", while ".grid" gives ".grid.nc".
  if (dot != std::string_view::npos && dot != 0) base = base.substr(0, dot);
  if (base.empty() || base == "/" || base == "." || base == "..") base = "model";
  return std::string(base) + ".nc";
}

staged_output::~staged_output() { discard(); }

std::string staged_output::create(const std::string& target, const std::optional<file_identity>& input) {
  target_ = target;
  input_ = input;
  if (std::string why = target_refusal(target, input); !why.empty()) return why;
  const std::size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  if (target.empty() || target.back() == '/') return "names a directory, not a file";
  const std::string pattern = temporary_pattern(target, name_max_in(directory));
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // A signal that arrives between the file's creation and its handler waits for the
  // handler, so the file never outlives the process.
  sigset_t cleaned;
  sigset_t previous;
  sigemptyset(&cleaned);
  for (int signal_number : cleaned_signals) sigaddset(&cleaned, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &cleaned, &previous);
  const int fd = ::mkstemp(name.data());
  // Saved at once, since later calls may change errno.
  const int error = errno;
  if (fd >= 0) {
    temporary_ = name.data();
    watch(temporary_);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0) return system_text("cannot create a file in " + info::shown_name(directory), error);
  // mkstemp gives 0600; the file gets what a new file would get (0666 less the umask).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  struct stat target_status;
  // `lstat`, because the rename replaces a link itself, even a dangling one.
  replacing_ = ::lstat(target.c_str(), &target_status) == 0;
  return {};
}

void staged_output::write_out() {
#if defined(__linux__)
  if (!replacing_ || temporary_.empty()) return;
  // Opened by name on first use and kept for later calls, since the writer may have put its own
  // file there after `create`.
  if (written_ < 0) written_ = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  // A length of 0 means up to the end of the file.
  if (written_ >= 0) ::sync_file_range(written_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void staged_output::stop_writing_out() {
  if (written_ >= 0) ::close(written_);
  written_ = -1;
}

std::string staged_output::commit() {
  stop_writing_out();
  if (std::string why = target_refusal(target_, input_); !why.empty()) {
    discard();
    return why;
  }
  // Both names are in one directory, so the rename swaps the file in atomically.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    discard();
    return system_text("cannot rename the finished file onto it", error);
  }
  unwatch();
  // Makes the destructor's `discard` leave the finished file alone.
  temporary_.clear();
  return {};
}

void staged_output::discard() {
  stop_writing_out();
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  unwatch();
  temporary_.clear();
}

}  // namespace defslice::exporter
