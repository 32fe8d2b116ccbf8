#include "textio/run/run_frame.h"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <csignal>

#include "textio/message_numbers.h"
#include "textio/run/arguments.h"
#include "textio/run/diagnostics.h"
#include "textio/run/environment.h"
#include "textio/units/settings.h"
#include "textio/run/signal_marks.h"
#include "textio/run/traceback.h"
#include "textio/units/unit_table.h"

namespace defslice {
namespace {

// In the order of installation.
constexpr int caught_signals[] = {SIGFPE, SIGILL, SIGSEGV, SIGABRT, SIGTERM, SIGQUIT, SIGINT};

void set_simple_action(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

// Ends the process by SIGABRT with its default action.
[[noreturn]] void abort_by_default() {
  set_simple_action(SIGABRT, SIG_DFL);
  sigset_t abort_only;
  sigemptyset(&abort_only);
  sigaddset(&abort_only, SIGABRT);
  ::sigprocmask(SIG_UNBLOCK, &abort_only, nullptr);
  ::raise(SIGABRT);
  ::_exit(128 + SIGABRT);
}

// A fault raised by the interrupted instruction itself comes back as soon as the
// handler returns, so it cannot wait for a memory operation to complete.
bool may_defer(int signal_number, const siginfo_t* info) {
  if (signal_number == SIGSEGV || signal_number == SIGILL || signal_number == SIGFPE) {
    return info == nullptr || info->si_code <= 0;
  }
  return true;
}

// The message flagged by IEEE exception bits (the same layout in MXCSR and in the x87
// status word), in the order of precedence of the exceptions; 0 when none is set.
int exception_flags_message(unsigned flags) {
  if ((flags & 0x01) != 0) return messages::floating_invalid;
  if ((flags & 0x04) != 0) return messages::floating_divide_by_zero;
  if ((flags & 0x08) != 0) return messages::floating_overflow;
  if ((flags & 0x10) != 0) return messages::floating_underflow;
  if ((flags & 0x20) != 0) return messages::floating_inexact;
  return messages::none;
}

#if defined(__aarch64__)
// The floating-point status and control registers saved with the interrupted context, in
// the FPSIMD record among the records of `__reserved`; false when there is none.
bool saved_floating_point_registers(const ucontext_t* context, unsigned& fpsr, unsigned& fpcr) {
  const unsigned char* record = context->uc_mcontext.__reserved;
  const unsigned char* const end = record + sizeof context->uc_mcontext.__reserved;
  while (record + sizeof(_aarch64_ctx) <= end) {
    const auto* head = reinterpret_cast<const _aarch64_ctx*>(record);
    if (head->magic == 0 || head->size < sizeof(_aarch64_ctx)) return false;
    if (head->magic == FPSIMD_MAGIC) {
      const auto* fpsimd = reinterpret_cast<const fpsimd_context*>(record);
      fpsr = fpsimd->fpsr;
      fpcr = fpsimd->fpcr;
      return true;
    }
    record += head->size;
  }
  return false;
}
#endif

int floating_point_message(const siginfo_t* info, const ucontext_t* context) {
  if (info == nullptr) return messages::floating_point_exception;
#if defined(__aarch64__)
  // No trap numbers here: without a known cause code, the cause comes from the exception
  // flags that are both raised (FPSR bits 0-4: invalid, divide by zero, overflow,
  // underflow, inexact) and trap-enabled (FPCR, the same order from bit 8). They are
  // handed on in the SSE status layout, with no exception masked.
  unsigned fpsr = 0;
  unsigned fpcr = 0;
  unsigned flags = 0;
  if (context != nullptr && saved_floating_point_registers(context, fpsr, fpcr)) {
    const unsigned raised = fpsr & (fpcr >> 8) & 0x1Fu;
    constexpr unsigned sse_bit[] = {0x01, 0x04, 0x08, 0x10, 0x20};
    for (int i = 0; i < 5; ++i) {
      if ((raised & (1u << i)) != 0) flags |= sse_bit[i];
    }
  }
  return classify_floating_point_signal(info->si_code, true, -1, flags, 0, 0x3F);
#elif defined(__x86_64__)
  long trap_number = -1;
  unsigned mxcsr = 0;
  unsigned x87_status = 0;
  unsigned x87_control = 0x3F;  // every x87 exception masked
  if (context != nullptr) {
    trap_number = static_cast<long>(context->uc_mcontext.gregs[REG_TRAPNO]);
    if (context->uc_mcontext.fpregs != nullptr) {
      mxcsr = context->uc_mcontext.fpregs->mxcsr;
      x87_status = context->uc_mcontext.fpregs->swd;
      x87_control = context->uc_mcontext.fpregs->cwd;
    }
  }
  return classify_floating_point_signal(info->si_code, info->si_code <= 0, trap_number, mxcsr, x87_status, x87_control);
#else
  // Elsewhere only the cause code names a cause.
  (void)context;
  return classify_floating_point_signal(info->si_code, true, -1, 0, 0, 0x3F);
#endif
}

// The address of the interrupted instruction (null where the context is not known).
const void* interrupted_pc(const ucontext_t* context) {
  if (context == nullptr) return nullptr;
#if defined(__x86_64__)
  return reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<const void*>(context->uc_mcontext.pc);
#else
  return nullptr;
#endif
}

void handle_signal(int signal_number, siginfo_t* info, void* raw_context) {
  if (!begin_signal_report()) {
    // Entered again while a report is being made: a second segmentation fault ends the
    // process at once; any other signal lets the report in progress go on.
    if (signal_number == SIGSEGV) ::_exit(messages::segmentation_fault);
    return;
  }
  if (may_defer(signal_number, info) && defer_signal_to_memory_operation_end(signal_number)) return;

  const auto* context = static_cast<const ucontext_t*>(raw_context);
  const void* pc = interrupted_pc(context);
  int number = 0;
  switch (signal_number) {
    case SIGINT: report_signal_condition(messages::interrupted, pc); end_run(1);
    case SIGTERM: report_signal_condition(messages::killed, pc); end_run(1);
    case SIGQUIT:
      report_signal_condition(messages::quit, pc);
      close_all_units();
      abort_by_default();
    case SIGABRT:
      set_simple_action(SIGABRT, SIG_IGN);
      report_signal_condition(messages::abort_trap, pc);
      close_all_units();
      abort_by_default();
    case SIGILL:
      number = messages::illegal_instruction;
      report_signal_condition(number, pc);
      break;
    case SIGSEGV:
      number = messages::segmentation_fault;
      report_signal_condition(number, pc, {message_value::of("segmentation fault occurred")});
      break;
    case SIGFPE:
      number = floating_point_message(info, context);
      // A severe cause ends the run inside the report; an error-level one returns.
      report_signal_condition(number, pc);
      close_all_units();
      abort_by_default();
    default: return;
  }
  // Severe reports end the run themselves.
  end_run(number);
}

void install_signal_handlers() {
  struct sigaction action = {};
  action.sa_sigaction = handle_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
  for (int signal_number : caught_signals) {
    struct sigaction previous;
    ::sigaction(signal_number, &action, &previous);
    const bool was_ignored = (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN;
    if ((signal_number == SIGQUIT || signal_number == SIGINT) && was_ignored) {
      ::sigaction(signal_number, &previous, nullptr);
    }
  }
}

}  // namespace

int classify_floating_point_signal(int code, bool sent_by_process, long trap_number, unsigned mxcsr,
                                   unsigned x87_status, unsigned x87_control) {
  switch (code) {
    case FPE_INTDIV: return messages::integer_divide_by_zero;
    case FPE_INTOVF: return messages::integer_overflow;
    case FPE_FLTDIV: return messages::floating_divide_by_zero;
    case FPE_FLTOVF: return messages::floating_overflow;
    case FPE_FLTUND: return messages::floating_underflow;
    case FPE_FLTRES: return messages::floating_inexact;
    case FPE_FLTINV: return messages::floating_invalid;
    case FPE_FLTSUB: return messages::bounds_trap;
    default: break;
  }
  if (!sent_by_process) {
    if (trap_number == 0) return messages::integer_divide_by_zero;  // divide error
    if (trap_number == 4) return messages::integer_overflow;        // overflow trap
    if (trap_number != 16 && trap_number != 19) return messages::floating_point_exception;
  }
  // Only an exception that is both raised and enabled can have trapped; the masked
  // flags stay raised after ordinary arithmetic and name no cause.
  const unsigned sse_enabled = ~(mxcsr >> 7) & 0x3Fu;
  const unsigned x87_enabled = ~x87_control & 0x3Fu;
  const unsigned raised = (mxcsr & sse_enabled) | (x87_status & x87_enabled);
  const int number = exception_flags_message(raised);
  return number != messages::none ? number : messages::floating_point_exception;
}

void start_run(int argc, char** argv) {
  // The unwinder is made ready before any handler can need it.
  warm_up_traceback();
  if (!environment_is_true("TXR_IGNORE_EXCEPTIONS")) install_signal_handlers();
  keep_arguments(argc, argv);
  enter_preconnected_units();
  read_run_settings();
}

}  // namespace defslice
