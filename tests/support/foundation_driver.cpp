// Test driver for the run frame, the units and the reporter. Usage:
//   foundation_driver SCENARIO [ARGUMENTS...]
// Each scenario starts the run as the tool does, then does one thing; the tests read
// its standard output, standard error and exit status. Lines on standard output are
// written with write(2) so that they reach the pipe before any report.
#include <fcntl.h>
#include <fenv.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "textio/run/diagnostics.h"
#include "textio/write/record_writer.h"
#include "textio/run/run_frame.h"
#include "textio/run/signal_marks.h"
#include "textio/units/text_buffer.h"
#include "textio/units/units.h"

extern char** environ;

// The descriptor after whose close SIGTERM arrives (the "term_after_close" scenario), -1
// for none. The driver's close() takes the place of the C library's for the record I/O
// linked into it, and otherwise closes as that one does.
static int signal_after_closing = -1;

extern "C" int close(int fd) {
  const long result = ::syscall(SYS_close, fd);
  if (fd >= 0 && fd == signal_after_closing) {
    signal_after_closing = -1;
    ::raise(SIGTERM);
  }
  return static_cast<int>(result);
}

namespace {

using namespace defslice;

void say(const std::string& text) {
  const char* bytes = text.data();
  std::size_t length = text.size();
  while (length > 0) {
    const ssize_t written = ::write(1, bytes, length);
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

std::string address_text(const void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
  return text;
}

open_status status_named(const char* name) {
  if (std::strcmp(name, "replace") == 0) return open_status::replace;
  if (std::strcmp(name, "keep") == 0) return open_status::keep;
  return open_status::old;
}

// open STATUS NAME [RECORD]: opens unit 10 (old) or 30, writes RECORD when given,
// closes the unit and ends normally.
int open_scenario(int argc, char** argv) {
  if (argc < 4) return 64;
  const open_status status = status_named(argv[2]);
  const int unit = status == open_status::old ? 10 : 30;
  unit_connection& connection = open_unit(unit, make_text_buffer(argv[3]), status);
  say(std::string("opened ") + connection.path + (connection.read_only ? " read-only\n" : " read-write\n"));
  if (argc > 4) {
    std::string record = argv[4];
    record.append(record_terminator_room, '\0');
    if (int message = write_record(connection, record.data(), record.size() - record_terminator_room); message != 0) {
      report_unit_condition(message, connection);
    }
  }
  close_unit(unit);
  finish_run();
}

// report NUMBER [VALUE...]: values made of digits (with an optional sign) are integers.
int report_scenario(int argc, char** argv) {
  if (argc < 3) return 64;
  message_value values[2] = {message_value::of(0LL), message_value::of(0LL)};
  int count = 0;
  for (int i = 3; i < argc && count < 2; ++i, ++count) {
    char* end = nullptr;
    const long long integer = std::strtoll(argv[i], &end, 10);
    values[count] = (*argv[i] != '\0' && *end == '\0') ? message_value::of(integer) : message_value::of(argv[i]);
  }
  const int number = std::atoi(argv[2]);
  if (count == 0) report_condition(number);
  if (count == 1) report_condition(number, {values[0]});
  if (count == 2) report_condition(number, {values[0], values[1]});
  say("returned\n");
  finish_run();
}

// The operation that hands a condition over: the first row of its block.
[[gnu::noinline]] void hand_over(int number) {
  report_condition(number, {message_value::of(7LL), message_value::of("hand_over")});
  say("returned\n");
}

[[gnu::noinline]] void descend(int depth, int number) {
  if (depth > 0) {
    descend(depth - 1, number);
  } else {
    report_condition(number, {message_value::of(30LL), message_value::of("deep")});
  }
  // Keeps the recursion from becoming a loop.
  asm volatile("" ::: "memory");
}

[[gnu::noinline]] void segmentation_fault() {
  // A page that may not be touched (not a null pointer, which the undefined-behaviour
  // checker of the sanitizer build would catch first).
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  volatile int* volatile forbidden = static_cast<int*>(page);
  *forbidden = 1;
}

#if !defined(__x86_64__)
// Sends the process the SIGFPE that a trap of the given cause would bring: the signal
// with its cause code, as the kernel delivers it after a fault of the instruction.
[[noreturn]] void floating_point_trap_signal(int code) {
  siginfo_t info{};
  info.si_signo = SIGFPE;
  info.si_code = code;
  ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), SIGFPE, &info);
  ::_exit(66);
}
#endif

[[gnu::noinline]] void integer_divide_by_zero() {
#if defined(__x86_64__)
  int zero = 0;
  int quotient = 1;
  // A plain division by zero is undefined; the instruction itself is what is wanted.
  asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(zero) : "edx");
#else
  // Elsewhere (aarch64) an integer division by zero gives zero and raises nothing.
  floating_point_trap_signal(FPE_INTDIV);
#endif
}

[[gnu::noinline]] void floating_divide_by_zero() {
#if !defined(__x86_64__)
  // Most aarch64 processors (and qemu) have no floating-point traps: enabling one fails.
  if (feenableexcept(FE_DIVBYZERO) == -1) floating_point_trap_signal(FPE_FLTDIV);
#else
  feenableexcept(FE_DIVBYZERO);
#endif
  volatile float one = 1.0f;
  volatile float zero = 0.0f;
  volatile float quotient = one / zero;
  (void)quotient;
}

}  // namespace

// walk_fault: a frame whose frame pointer is made unusable before the report, so that
// the traceback walk itself faults in it.
extern "C" void foundation_call_with_bad_frame(void (*callee)());
#if defined(__x86_64__)
asm(R"(
  .text
  .globl foundation_call_with_bad_frame
  .type foundation_call_with_bad_frame, @function
foundation_call_with_bad_frame:
  .cfi_startproc
  pushq %rbp
  .cfi_def_cfa_offset 16
  .cfi_offset %rbp, -16
  movq %rsp, %rbp
  .cfi_def_cfa_register %rbp
  movq $0x10, %rbp
  call *%rdi
  ud2
  .cfi_endproc
  .size foundation_call_with_bad_frame, .-foundation_call_with_bad_frame
)");
#elif defined(__aarch64__)
asm(R"(
  .text
  .globl foundation_call_with_bad_frame
  .type foundation_call_with_bad_frame, %function
foundation_call_with_bad_frame:
  .cfi_startproc
  stp x29, x30, [sp, #-16]!
  .cfi_def_cfa_offset 16
  .cfi_offset x29, -16
  .cfi_offset x30, -8
  mov x29, sp
  .cfi_def_cfa_register x29
  mov x29, #0x10
  blr x0
  udf #0
  .cfi_endproc
  .size foundation_call_with_bad_frame, .-foundation_call_with_bad_frame
)");
#endif

namespace {

void report_in_bad_frame() { report_condition(29, {message_value::of(10LL), message_value::of("bad frame")}); }

}  // namespace

int main(int argc, char** argv) {
  defslice::start_run(argc, argv);
  if (argc < 2) return 64;
  const std::string scenario = argv[1];
  if (scenario == "open") return open_scenario(argc, argv);
  if (scenario == "report") return report_scenario(argc, argv);
  if (scenario == "hand_over") {
    say(address_text(reinterpret_cast<const void*>(&hand_over)) + "\n");
    hand_over(argc > 2 ? std::atoi(argv[2]) : 29);
    finish_run();
  }
  if (scenario == "deep") {
    descend(argc > 2 ? std::atoi(argv[2]) : 1000, 29);
    finish_run();
  }
  if (scenario == "walk_fault") foundation_call_with_bad_frame(report_in_bad_frame);
  if (scenario == "wait") {
    // Waits for a signal, with unit 30 open and one record written.
    unit_connection& slice = open_unit(30, make_text_buffer("deformation.txt"), open_status::replace);
    char record[] = "first line\0\0";
    if (write_record(slice, record, 10) != 0) return 1;
    say("ready\n");
    for (;;) ::pause();
  }
  if (scenario == "term_after_close") {
    // SIGTERM arrives just as the close of unit 30's descriptor has returned, before the
    // unit is released.
    unit_connection& slice = open_unit(30, make_text_buffer("deformation.txt"), open_status::replace);
    char record[] = "first line\0\0";
    if (write_record(slice, record, 10) != 0) return 1;
    signal_after_closing = slice.fd;
    close_unit(30);
    say("closed\n");
    finish_run();
  }
  if (scenario == "segv") {
    say(address_text(reinterpret_cast<const void*>(&segmentation_fault)) + "\n");
    segmentation_fault();
  }
  if (scenario == "ill") {
#if defined(__aarch64__)
    asm volatile("udf #0");  // __builtin_trap is a breakpoint here (SIGTRAP)
#else
    __builtin_trap();
#endif
  }
  if (scenario == "intdiv") integer_divide_by_zero();
  if (scenario == "fltdiv") floating_divide_by_zero();
  if (scenario == "abort") std::abort();
  if (scenario == "deferred") {
    // A signal raised during a memory operation is reported after it completes.
    const int signal_number = argc > 2 ? std::atoi(argv[2]) : SIGTERM;
    {
      memory_operation mark;
      ::raise(signal_number);
      say("inside\n");
    }
    say("after\n");
    finish_run();
  }
  if (scenario == "stdout_path") {
    // The path by which diagnostics name unit 6 on standard output.
    say(std::string(connect_standard_output().path) + "\n");
    finish_run();
  }
  if (scenario == "stdout_on_terminal") {
    // Standard output moved onto a new pseudo-terminal: writes the terminal's name and
    // the path of unit 6 to standard error.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) return 65;
    const std::string name = ::ptsname(terminal);
    const int secondary = ::open(name.c_str(), O_RDWR | O_NOCTTY);
    if (secondary < 0 || ::dup2(secondary, 1) < 0) return 65;
    const std::string lines = name + "\n" + connect_standard_output().path + "\n";
    if (::write(2, lines.data(), lines.size()) < 0) return 65;
    finish_run();
  }
  if (scenario == "segv_twice") {
    // The report of the first fault faults again when it reads the environment.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    environ = static_cast<char**>(page);
    segmentation_fault();
  }
  if (scenario == "stop") stop_run(argc > 2 ? std::atoi(argv[2]) : 1);
  if (scenario == "finish") finish_run();
  return 64;
}
