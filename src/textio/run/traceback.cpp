#include "textio/run/traceback.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <setjmp.h>
#include <signal.h>

#include <csignal>
#include <cstring>

#include "textio/run/bounded_text.h"

namespace defslice {
namespace {

constexpr char overflow_notice[] = "Stack trace buffer overflow; further frames not shown.";
constexpr char abnormal_notice[] = "Stack trace terminated abnormally.";
// Room kept at the end of the buffer for a line feed, the longer notice and a line feed.
constexpr std::size_t notice_room = 1 + (sizeof overflow_notice - 1) + 1;
static_assert(sizeof overflow_notice >= sizeof abnormal_notice);

constexpr char unknown[] = "Unknown";

void append_header(bounded_text& text, bool verbose) {
  if (verbose) {
    text.append("\n\nTraceback symbolic or hex stack dump follows:\n\n");
    return;
  }
  text.append_left("Image", 19);
  text.append_left("PC", 18);
  text.append_left("Routine", 19);
  text.append_left("Line", 12);
  text.append_left("Source", 19);
  text.append("\n");
}

void append_row(bounded_text& text, const traceback_frame& frame) {
  text.append_left(frame.image != nullptr ? frame.image : unknown, 17);
  text.append("  ");
  text.append_hex16(frame.pc, true);
  text.append("  ");
  text.append_left(unknown, 17);  // routine: no symbol tables are kept
  text.append("  ");
  text.append_right(unknown, 10);  // line
  text.append("  ");
  text.append(unknown);  // source
  text.append("\n");
}

void append_verbose_frame(bounded_text& text, std::size_t index, const traceback_frame& frame) {
  text.append("--------- Frame # ");
  text.append_decimal(static_cast<long long>(index));
  text.append(" ---------------------------------------\n\n");
  text.append("Image:         ");
  text.append(frame.image != nullptr ? frame.image : unknown);
  text.append("\nPC:            0x");
  text.append_hex16(frame.pc, false);
  text.append("\nRoutine name:  ");
  text.append(unknown);
  text.append("\nSource file:   ");
  text.append(unknown);
  text.append("\nLine number:   ");
  text.append(unknown);
  text.append("\n\n");
}

// The walk keeps its state in static storage: it runs inside signal handlers, where
// nothing may be allocated, and a fault of the walk leaves it by a long jump, after
// which only static (volatile) state is reliable. A buffer of 16384 bytes holds fewer
// than 256 rows of either form, so a walk that fills this array always ends in the
// overflow notice and no frame that would fit is lost.
constexpr std::size_t max_frames = 256;
void* walk_pcs[max_frames];
traceback_frame walk_frames[max_frames];
volatile std::size_t walk_count = 0;
volatile std::size_t frames_looked_up = 0;
volatile bool walk_faulted = false;
// The walk's own lock: single-threaded, so a flag that a report started inside a
// signal handler finds set when the signal interrupted another walk.
volatile std::sig_atomic_t walk_in_progress = 0;
sigjmp_buf walk_escape;

void escape_walk(int) { siglongjmp(walk_escape, 1); }

const char* image_base_name(const void* pc) {
  // dladdr takes the loader's lock for the short time of the lookup. The run is
  // single-threaded and loads nothing after start-up, so the only holder of that lock
  // a handler could interrupt is another lookup; the walk's own lock (above) keeps a
  // nested report from looking up images at all.
  Dl_info info;
  if (::dladdr(pc, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return nullptr;
  const char* slash = std::strrchr(info.dli_fname, '/');
  const char* name = slash != nullptr ? slash + 1 : info.dli_fname;
  return name[0] != '\0' ? name : nullptr;
}

// Fills walk_frames[0, walk_count) with the active frames, innermost first (the first
// is this function's caller chain's innermost frame), catching faults of the walk.
void walk_stack() {
  struct sigaction escape = {};
  escape.sa_handler = escape_walk;
  sigemptyset(&escape.sa_mask);
  escape.sa_flags = SA_NODEFER;
  struct sigaction old_segv;
  struct sigaction old_bus;
  ::sigaction(SIGSEGV, &escape, &old_segv);
  ::sigaction(SIGBUS, &escape, &old_bus);

  std::memset(walk_pcs, 0, sizeof walk_pcs);
  walk_count = 0;
  walk_faulted = false;
  if (sigsetjmp(walk_escape, 1) == 0) {
    walk_count = static_cast<std::size_t>(::backtrace(walk_pcs, static_cast<int>(max_frames)));
  } else {
    // The frames found before the fault are in the array, in order.
    walk_faulted = true;
    std::size_t filled = max_frames;
    while (filled > 0 && walk_pcs[filled - 1] == nullptr) --filled;
    walk_count = filled;
  }

  frames_looked_up = 0;
  if (sigsetjmp(walk_escape, 1) == 0) {
    while (frames_looked_up < walk_count) {
      const std::size_t i = frames_looked_up;
      const auto pc = reinterpret_cast<std::uintptr_t>(walk_pcs[i]);
      // A return address may lie just past its call's routine, so the image is looked
      // up at the byte before it.
      walk_frames[i] = {pc, image_base_name(reinterpret_cast<const void*>(pc > 0 ? pc - 1 : pc))};
      frames_looked_up = i + 1;
    }
  } else {
    walk_faulted = true;
    walk_count = frames_looked_up;
  }

  ::sigaction(SIGBUS, &old_bus, nullptr);
  ::sigaction(SIGSEGV, &old_segv, nullptr);
}

std::size_t frame_index(const void* pc, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (walk_pcs[i] == pc) return i;
  }
  return count;
}

// The block for the frames from `first_pc` on (or from the frame `frames_to_skip`
// beyond `caller_pc` when no frame has `first_pc`).
std::size_t walk_and_lay_out(char* buffer, std::size_t used, std::size_t capacity, bool verbose, const void* first_pc,
                             const void* caller_pc, int frames_to_skip) {
  if (walk_in_progress != 0) {
    // This report interrupted another walk: walking again could find the unwinder in
    // the middle of its work, so this block ends at once.
    return lay_out_traceback(buffer, used, capacity, verbose, nullptr, 0, true);
  }
  walk_in_progress = 1;
  walk_stack();
  const std::size_t count = walk_count;
  std::size_t start = first_pc != nullptr ? frame_index(first_pc, count) : count;
  if (start == count) {
    start = frame_index(caller_pc, count);
    if (start == count) start = 0;
    start += frames_to_skip > 0 ? static_cast<std::size_t>(frames_to_skip) : 0;
    if (start > count) start = count;
  }
  const std::size_t length =
      lay_out_traceback(buffer, used, capacity, verbose, walk_frames + start, count - start, walk_faulted);
  walk_in_progress = 0;
  return length;
}

}  // namespace

std::size_t lay_out_traceback(char* buffer, std::size_t used, std::size_t capacity, bool verbose,
                              const traceback_frame* frames, std::size_t count, bool faulted) {
  if (used > capacity) used = capacity;
  const std::size_t limit = capacity - used > notice_room ? capacity - notice_room : used;
  bounded_text rows{buffer, limit, used};
  append_header(rows, verbose);
  for (std::size_t i = 0; i < count && !rows.overflowed; ++i) {
    if (verbose) {
      append_verbose_frame(rows, i, frames[i]);
    } else {
      append_row(rows, frames[i]);
    }
  }
  bounded_text block{buffer, capacity, rows.used};
  if (rows.overflowed) {
    block.append("\n");
    block.append(overflow_notice);
    block.append("\n");
  } else if (faulted) {
    block.append("\n");
    block.append(abnormal_notice);
    block.append("\n");
  }
  return block.used;
}

[[gnu::noinline]] std::size_t append_traceback_from(char* buffer, std::size_t used, std::size_t capacity, bool verbose,
                                                    const void* first_pc, int frames_to_skip) {
  return walk_and_lay_out(buffer, used, capacity, verbose, first_pc, __builtin_return_address(0), frames_to_skip);
}

void warm_up_traceback() {
  // The first walk loads the unwinder's library and sets up its lookup tables; the
  // first lookup resolves the loader's entry points.
  void* frames[4];
  const int count = ::backtrace(frames, 4);
  if (count > 0) image_base_name(frames[0]);
}

}  // namespace defslice
