/*
 * Keeps one catalog handle for the run, with -1 standing for not open; both lookups then return
 * the built-in text.
 */
#include "textio/run/message_catalog.h"

#include <nl_types.h>

namespace defslice {
namespace {

constexpr int message_set = 1;
constexpr int severity_set = 2;

bool attempted = false;
nl_catd catalog = reinterpret_cast<nl_catd>(-1);

bool catalog_open() { return catalog != reinterpret_cast<nl_catd>(-1); }

}  // namespace

void open_message_catalog_once(bool may_allocate) {
  if (attempted) return;
  // Set even when allocation is barred, so a first report from a signal handler rules out later
  // attempts too.
  attempted = true;
  // Flag 0: the locale is taken from LANG.
  if (may_allocate) catalog = ::catopen("defslice", 0);
}

const char* catalog_message_text(int number, const char* built_in) {
  if (!catalog_open()) return built_in;
  return ::catgets(catalog, message_set, number, built_in);
}

const char* catalog_severity_word(int code, const char* built_in) {
  if (!catalog_open()) return built_in;
  return ::catgets(catalog, severity_set, code, built_in);
}

void close_message_catalog() {
  if (!catalog_open()) return;
  ::catclose(catalog);
  // finish_run closes the catalog before the units, and a unit's close failure may still be
  // reported; the reset makes that report use built-in texts.
  catalog = reinterpret_cast<nl_catd>(-1);
}

}  // namespace defslice
