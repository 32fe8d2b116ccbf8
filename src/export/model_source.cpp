// The model source over the project's one model reader, on counted records (for the
// bytes read, which the progress line shows).
#include "export/model_source.h"

#include <optional>

#include "info/inspection.h"
#include "info/model_reading.h"
#include "info/report_text.h"
#include "model/model_file.h"
#include "model/model_reader.h"
#include "model/records.h"

namespace defslice::exporter {
namespace {

class reader_model_source final : public model_source {
 public:
  int open(const std::string& name) override {
    name_ = name;
    if (int message = file_.open(name); message != 0) return message;
    records_.emplace(file_.connection());
    reader_.emplace(*records_);
    if (int message = reader_->read_header(header_); message != 0) return message;
    return info::read_time_table(*reader_, header_.ntimes, table_);
  }

  const header_values& header() const override { return header_; }
  const std::vector<float>& time_table() const override { return table_; }

  void start_grid(std::span<const std::size_t> picks) override {
    // Picks of every level (ascending, each once) come faster by the free-form read of
    // the whole point, straight into the caller's values.
    every_level_ = picks.size() == header_.time_count();
    reader_->start_grid(header_, every_level_ ? grid_request::every_level_alone() : grid_request::of_levels(picks));
    // A point that does not come by the plain-record path is read whole into `levels_`
    // first (and padded, as the reader's own grid storage is).
    levels_.assign(header_.time_count() + model_reader<counted_records>::grid_padding, 0.0f);
  }

  int read_point(float* values) override {
    grid_point point;
    if (every_level_) return reader_->read_point(nullptr, values, point);
    return reader_->read_point(values, levels_.data(), point);
  }

  std::uint64_t offset() const override { return records_ ? records_->offset() : 0; }
  std::uint64_t size() const override { return file_.size(); }

  // The inspection of --check meets the same first fault: it reads the same records
  // with the same reader. Its line is the one defslice-info prints.
  shown_fault describe_fault(int message) override {
    const info::inspection result = info::inspect(name_, info::depth::check);
    if (result.status == 0 || result.fault.message == 0) {
      return {name_ + ": cannot read the model (message " + std::to_string(message) + ")", message};
    }
    return {info::fault_line(result), result.status};
  }

 private:
  std::string name_;
  model_file file_;
  std::optional<counted_records> records_;
  std::optional<model_reader<counted_records>> reader_;
  header_values header_;
  std::vector<float> table_;
  std::vector<float> levels_;
  bool every_level_ = false;
};

}  // namespace

std::unique_ptr<model_source> make_model_source() { return std::make_unique<reader_model_source>(); }

}  // namespace defslice::exporter
