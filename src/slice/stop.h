// The tool's own stops: one record of the stop's message on standard output, then the
// end of the run with the stop's status. The stages and the driver stop through here.
#pragma once

#include <initializer_list>

#include "slice/stop_texts.h"
#include "textio/write/free_form_writer.h"

namespace defslice {

// Writes one record of the items on standard output, then ends the run with `status`
// after closing every unit. Nothing else is written.
[[noreturn]] void stop_with_message(std::initializer_list<output_item> items, int status);

}  // namespace defslice
