// The model source over the readers of defslice-info (model_file and its header and
// time-table reads), which read each record with defslice's own readers.
#include "export/model_source.h"

#include <cstring>

#include "info/inspection.h"
#include "info/model_file.h"
#include "info/model_reading.h"
#include "info/report_text.h"

namespace defslice::exporter {
namespace {

class info_model_source final : public model_source {
 public:
  int open(const std::string& name) override {
    name_ = name;
    if (int message = file_.open(name); message != 0) return message;
    info::model_header header;
    info::read_fault fault;
    if (int message = info::read_header(file_, header, fault); message != 0) return message;
    header_ = {header.ntimes, header.lat_first, header.lon_shift, header.value_4, header.value_5,
               header.lat_step, header.lon_step, header.nlat,      header.nlon};
    if (int message = info::read_time_table(file_, header.ntimes, table_, fault); message != 0) return message;
    times_ = header.ntimes > 0 ? static_cast<std::size_t>(header.ntimes) : 0;
    scratch_.assign(times_ + 8, 0.0f);
    return 0;
  }

  const header_values& header() const override { return header_; }
  const std::vector<float>& time_table() const override { return table_; }

  int read_point(std::span<const std::size_t> picks, float* values) override {
    // A point alone on its record in plain numbers: the picked levels straight to
    // their places, as the grid stage of defslice takes them.
    if (file_.read_plain_reals(2, times_, picks, values)) return 0;
    // Any other record: the free-form read of the whole point. Levels that the record
    // leaves unset (a null, a slash) are 0, as in defslice's new model array.
    std::memset(scratch_.data(), 0, times_ * sizeof(float));
    float lon = 0.0f;
    float lat = 0.0f;
    const input_item items[] = {input_item::of(lon), input_item::of(lat), input_item::section(scratch_.data(), times_)};
    info::value_stop stop;
    if (int message = file_.read_values(items, stop); message != 0) return message;
    for (std::size_t k = 0; k < picks.size(); ++k) values[k] = scratch_[picks[k]];
    return 0;
  }

  std::uint64_t offset() const override { return file_.offset(); }
  std::uint64_t size() const override { return file_.size(); }

  // The inspection of --check meets the same first fault: it reads the same records
  // with the same readers. Its line is the one defslice-info prints.
  shown_fault describe_fault(int message) override {
    const info::inspection result = info::inspect(name_, info::depth::check);
    if (result.status == 0 || result.fault.message == 0) {
      return {name_ + ": cannot read the model (message " + std::to_string(message) + ")", message};
    }
    return {info::fault_line(result), result.status};
  }

 private:
  std::string name_;
  info::model_file file_;
  header_values header_;
  std::vector<float> table_;
  std::size_t times_ = 0;
  std::vector<float> scratch_;
};

}  // namespace

std::unique_ptr<model_source> make_model_source() { return std::make_unique<info_model_source>(); }

}  // namespace defslice::exporter
