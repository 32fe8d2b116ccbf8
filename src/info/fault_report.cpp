#include "info/fault_report.h"

#include <cstring>
#include <string>

#include "info/report_text.h"
#include "textio/message_table.h"

namespace defslice::info {

void record_fault(inspection& result, const model_file& file, int message, const model_fault* fault) {
  if (fault != nullptr) result.fault = describe_fault(*fault);
  result.status = message;
  result.fault.message = message;
  if (file.system_error() != 0) result.system_error = std::strerror(file.system_error());
  char line[8192];
  // The file's name as the tool's diagnostic gives it, a control byte in it shown
  // escaped, so that the line stays one.
  const std::string path =
      result.file.empty() || file.path()[0] == '\0' ? std::string("\"Unknown\"") : shown_name(file.path());
  std::size_t length = compose_diagnostic_line(line, sizeof line, find_message(message),
                                               {message_value::of(model_unit), message_value::of(path.c_str())});
  while (length > 0 && line[length - 1] == '\n') --length;
  result.diagnostic.assign(line, length);
}

shown_fault show_fault(const std::string& name, const model_file& file, int message, const model_fault* fault) {
  inspection result;
  result.file = name;
  record_fault(result, file, message, fault);
  return {fault_line(result), result.status};
}

}  // namespace defslice::info
