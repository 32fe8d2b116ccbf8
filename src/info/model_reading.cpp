#include "info/model_reading.h"

#include <algorithm>

#include "slice/model.h"
#include "textio/units/text_buffer.h"

namespace defslice::info {
namespace {

constexpr const char* header_names[] = {"header value 1 (ntimes)",   "header value 2 (lat_first)",
                                        "header value 3 (lon_shift)", "header value 4",
                                        "header value 5",             "header value 6 (lat_step)",
                                        "header value 7 (lon_step)",  "header value 8 (nlat)",
                                        "header value 9 (nlon)"};

}  // namespace

std::string text_at(const record_view& record, const char* at, std::size_t limit) {
  const char* const end = record.data + record.length;
  const char* p = at;
  while (p < end && static_cast<std::size_t>(p - at) < limit) {
    if (p != at && (*p == ' ' || *p == '\t' || *p == ',' || *p == '/')) break;
    ++p;
  }
  return std::string(at, p);
}

int read_header(model_file& file, model_header& header, read_fault& fault) {
  const input_item items[] = {input_item::of(header.ntimes),   input_item::of(header.lat_first),
                              input_item::of(header.lon_shift), input_item::of(header.value_4),
                              input_item::of(header.value_5),   input_item::of(header.lat_step),
                              input_item::of(header.lon_step),  input_item::of(header.nlat),
                              input_item::of(header.nlon)};
  value_stop stop;
  const int message = file.read_values(items, stop);
  if (message != 0) {
    place_fault(file, message, stop,
                [](bool known, std::size_t element) {
                  return known && element < std::size(header_names) ? std::string(header_names[element])
                                                                    : std::string("header");
                },
                fault);
  }
  return message;
}

int read_time_table(model_file& file, std::int32_t ntimes, std::vector<float>& table, read_fault& fault) {
  const std::size_t count = ntimes > 0 ? static_cast<std::size_t>(ntimes) : 0;
  // The layout text as the tool builds it: written into a 180-byte buffer by a
  // free-form write, so a blank, the layout and blanks.
  const text_buffer layout = make_text_buffer(std::string(" ") + time_table_layout);
  // A header may promise more levels than the file holds: the table grows as it is
  // read, in reads of whole records (ten values each), which take the same records and
  // values as the tool's one read: it too goes on on a new record after every tenth.
  constexpr std::size_t values_per_read = std::size_t{10} << 16;
  table.clear();
  std::size_t done = 0;
  do {
    const std::size_t now = std::min(values_per_read, count - done);
    table.resize(done + now);
    fixed_field_stop stop;
    const int message = file.read_fields(layout.data(), layout.size(), std::span<float>(table).subspan(done), stop);
    if (message != 0) {
      fault.message = message;
      fault.placed = true;
      fault.item = "time table, field " + std::to_string(done + stop.element + 1);
      if (stop.field == nullptr) {
        fault.place = file.end_place();
        return message;
      }
      // The field's text, from its first byte that is not a blank.
      std::size_t skipped = 0;
      while (skipped < stop.field_length && stop.field[skipped] == ' ') ++skipped;
      fault.place = file.place_of(stop.field + skipped);
      fault.text.assign(stop.field + skipped, stop.field_length - skipped);
      while (!fault.text.empty() && fault.text.back() == ' ') fault.text.pop_back();
      return message;
    }
    done += now;
  } while (done < count);
  return 0;
}

}  // namespace defslice::info
