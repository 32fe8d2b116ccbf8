// The model source over the project's one model reader, on counted records (for the
// bytes read, which the progress line shows).
#include "export/model_source.h"

#include <optional>

#include "export/grid_split.h"
#include "info/model_reading.h"
#include "model/model_file.h"
#include "model/model_reader.h"
#include "model/records.h"

namespace defslice::exporter {
namespace {

// The grid from a point on, on the guess that each point before takes one record:
// the model file opened again and positioned after that many records of the grid. Its
// lines are counted from there on the same guess, which holds whenever its points are
// the grid's.
class reader_grid_part final : public grid_part {
 public:
  reader_grid_part(const std::string& name, const model_file& first, const header_values& header,
                   std::span<const std::size_t> picks, bool every_level, std::uint64_t grid_start,
                   std::uint64_t grid_line, std::uint64_t points_before)
      : name_(name),
        first_(first),
        header_(header),
        picks_(picks),
        every_level_(every_level),
        grid_start_(grid_start),
        grid_line_(grid_line),
        points_before_(points_before) {}

  bool find_start() override {
    if (!file_.open_again(first_)) return false;
    records_.emplace(file_.connection());
    const std::optional<std::uint64_t> start =
        record_start(file_.connection().fd, grid_start_, points_before_, records_->split());
    if (!start || !file_.start_at(*start)) return false;
    start_ = *start;
    records_->continue_from(grid_line_ + points_before_, start_);
    reader_.emplace(*records_);
    reader_->start_grid(header_, every_level_ ? grid_request::every_level_alone() : grid_request::of_levels(picks_),
                        points_before_);
    levels_.assign(header_.time_count() + model_reader<counted_records>::grid_padding, 0.0f);
    return true;
  }

  std::uint64_t start() const override { return start_; }

  int read_point(float* values) override {
    grid_point point;
    if (every_level_) return reader_->read_point(nullptr, values, point);
    return reader_->read_point(values, levels_.data(), point);
  }

  std::uint64_t offset() const override { return records_ ? records_->offset() : start_; }

  shown_fault describe_fault(int message) const override {
    return info::show_fault(name_, file_, message, reader_ ? &reader_->fault() : nullptr);
  }

 private:
  const std::string& name_;  // the model as named
  const model_file& first_;
  const header_values& header_;
  std::span<const std::size_t> picks_;
  bool every_level_;
  std::uint64_t grid_start_;
  std::uint64_t grid_line_;  // the line before the grid's first
  std::uint64_t points_before_;
  std::uint64_t start_ = 0;
  model_file file_;
  std::optional<counted_records> records_;
  std::optional<model_reader<counted_records>> reader_;
  std::vector<float> levels_;
};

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
    picks_ = picks;
    grid_start_ = records_->offset();
    grid_line_ = records_->line();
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

  std::unique_ptr<grid_part> part_after(std::uint64_t points_before) override {
    if (!file_.is_regular()) return nullptr;
    return std::make_unique<reader_grid_part>(name_, file_, header_, picks_, every_level_, grid_start_, grid_line_,
                                              points_before);
  }

  std::uint64_t offset() const override { return records_ ? records_->offset() : 0; }
  bool is_regular() const override { return file_.is_regular(); }
  std::uint64_t size() const override { return file_.size(); }

  // The reader reads the records that defslice-info --check reads, in the same way, and
  // meets the same first fault. A file that could not be opened has no reader's fault.
  shown_fault describe_fault(int message) const override {
    return info::show_fault(name_, file_, message, reader_ ? &reader_->fault() : nullptr);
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
  std::span<const std::size_t> picks_;
  std::uint64_t grid_start_ = 0;  // the byte and the line before the grid's first record
  std::uint64_t grid_line_ = 0;
};

}  // namespace

std::unique_ptr<model_source> make_model_source() { return std::make_unique<reader_model_source>(); }

}  // namespace defslice::exporter
