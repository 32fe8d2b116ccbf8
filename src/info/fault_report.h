// The fault that ended the reading of a model file, worded as defslice-info words it:
// the exit status, what was read where (from the reader's own fault), the tool's
// diagnostic line and the system's error text. The inspection and the exporter word the
// faults their readers met with it, without reading the file again.
#pragma once

#include <string>

#include "info/inspection.h"
#include "model/model_file.h"
#include "model/model_header.h"

namespace defslice::info {

// Records in `result` (whose file is the name as typed) the fault `message` met reading
// `file`: its status, its place and item from the reader's `fault` (nullptr when the
// file could not be opened, which has none), the diagnostic and the system error.
void record_fault(inspection& result, const model_file& file, int message, const model_fault* fault);

// A fault as the user sees it: the line defslice-info --check prints for it (no line
// feed) and the exit status it gives.
struct shown_fault {
  std::string line;
  int status = 0;
};

// The fault `message` met reading `file`, opened from the name `name` as typed (the
// fault as record_fault takes it), as defslice-info --check shows it.
shown_fault show_fault(const std::string& name, const model_file& file, int message, const model_fault* fault);

}  // namespace defslice::info
