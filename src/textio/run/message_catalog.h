// The optional message catalog: opened once, at the first report of a run, for the
// locale that LANG names; when one opens, its texts and severity words take the place
// of the built-in ones by number. No catalog is shipped, so the built-in texts stand
// unless an installation provides one.
#pragma once

namespace defslice {

// Tries once per run to open the catalog "defslice" for LANG. `may_allocate` is false
// for a report made inside a signal handler: opening a catalog allocates, which the
// interrupted code may be doing, so such a report makes no attempt and keeps the
// built-in texts.
void open_message_catalog_once(bool may_allocate);

// The catalog's text for a message number (set 1), or `built_in` when there is none.
const char* catalog_message_text(int number, const char* built_in);

// The catalog's word for a severity code 1 to 4 (set 2), or `built_in`.
const char* catalog_severity_word(int code, const char* built_in);

// Closes the catalog if one was opened (the normal end of the run).
void close_message_catalog();

}  // namespace defslice
