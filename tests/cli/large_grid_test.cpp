// Grids of a few megabytes, many times the reader's buffer, mostly in plain records that
// the grid stage takes whole, with records of every other kind among them. Whatever the
// grid holds, a run on the file must be the run of the same model fed through a FIFO,
// whose reads end at any byte.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/fields.h"
#include "cli/tool_run.h"

namespace defslice::cli {
namespace {

constexpr int nlat = 100;
constexpr int nlon = 600;
constexpr int points = nlat * nlon;
// Time 21000 selects level 3; each slice value is level 3 minus level 1.
const std::string header =
    "3 89.5 0.0 -89.5 359.5 1.0 0.6 " + std::to_string(nlat) + " " + std::to_string(nlon) + "\n  0.00  1.00 21.00\n";

std::string fixed4(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

// The plain record of point k: its coordinates and three levels.
std::string plain_record(int k) {
  const int row = k / nlon;
  const int column = k % nlon;
  return fixed4(column * 0.6) + " " + fixed4(89.5 - row) + " " + fixed4(-(k % 997) * 0.0137) + " " +
         fixed4((k % 89) * 0.5) + " " + fixed4((k % 1009) * 0.25 - 100.0);
}

// One record per point, with `edit` given each point's record to change.
template <typename Edit>
std::string model_with(Edit edit, const std::string& end = "\n") {
  std::string model = header;
  for (int k = 0; k < points; ++k) {
    std::string record = plain_record(k);
    edit(k, record);
    model += record;
    model += end;
  }
  return model;
}

std::string plain_model() {
  return model_with([](int, std::string&) {});
}

// Points in the first and in the last part of the grid.
constexpr int near_point = points / 10;
constexpr int far_point = points * 3 / 4;

// What a run left: status, standard output, standard error up to its traceback (whose
// addresses change from run to run) with the run's own directory replaced by "DIR",
// and the slice file ("(none)" when there is none).
struct run_outcome {
  int status;
  std::string output;
  std::string error;
  std::string slice;
};

std::string without_directory(std::string text, const std::string& directory) {
  for (std::size_t at; (at = text.find(directory)) != std::string::npos;) text.replace(at, directory.size(), "DIR");
  return text;
}

run_outcome outcome_in(const work_dir& dir, const tool_result& result) {
  const std::string error = result.error.substr(0, result.error.find("\nImage "));
  return {result.exit_code(), result.output, without_directory(error, dir.path()),
          dir.exists("deformation.txt") ? dir.read("deformation.txt") : "(none)"};
}

run_outcome run_on_file(const std::string& model) {
  work_dir dir;
  dir.write("model.txt", model);
  return outcome_in(dir, run_tool(dir, {"model.txt", "21000"}));
}

// The same run with the model fed through a FIFO of the same name.
run_outcome run_on_fifo(const std::string& model) {
  work_dir dir;
  EXPECT_EQ(::mkfifo(dir.file("model.txt").c_str(), 0666), 0);
  testing::child_options child;
  child.arguments = {"model.txt", "21000"};
  child.directory = dir.path();
  child.input_from_null = true;
  child.output_file = dir.root() + "/stdout";
  child.error_file = dir.root() + "/stderr";
  testing::child_process tool(DEFSLICE_EXE, child);
  const int fifo = ::open(dir.file("model.txt").c_str(), O_WRONLY);
  EXPECT_GE(fifo, 0);
  // A run that stops early closes its end; the rest of the model is not wanted then.
  void (*previous)(int) = ::signal(SIGPIPE, SIG_IGN);
  for (std::size_t at = 0; fifo >= 0 && at < model.size();) {
    const ssize_t n = ::write(fifo, model.data() + at, model.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  if (fifo >= 0) ::close(fifo);
  ::signal(SIGPIPE, previous);
  const tool_result result = tool.finish();
  ::unlink(dir.file("model.txt").c_str());
  return outcome_in(dir, result);
}

void expect_same_run(const std::string& what, const std::string& model, int status) {
  SCOPED_TRACE(what);
  const run_outcome file = run_on_file(model);
  const run_outcome fifo = run_on_fifo(model);
  EXPECT_EQ(file.status, status) << file.error;
  EXPECT_EQ(fifo.status, status) << fifo.error;
  EXPECT_EQ(file.output, fifo.output);
  EXPECT_EQ(file.error, fifo.error);
  EXPECT_TRUE(file.slice == fifo.slice) << "the slice of the file differs from the slice read in order ("
                                        << file.slice.size() << " and " << fifo.slice.size() << " bytes)";
}

TEST(large_grid, models_that_read_as_the_same_model_in_order) {
  struct row {
    const char* what;
    std::string model;
  };
  const std::vector<row> rows = {
      {"one plain record per point", plain_model()},
      {"carriage return line feed records", model_with([](int, std::string&) {}, "\r\n")},
      {"blanks and tabs around values, more values than the point takes", model_with([](int k, std::string& r) {
         if (k % 3 == 0) r = " \t" + r + "\t 7.0 x,y";
       })},
      {"exponent forms and integers", model_with([](int k, std::string& r) {
         if (k % 5 == 0) r += " 1";
         if (k % 7 == 0) r = "0 0 -1.5E+00 2 3.25e1";
       })},
      // Far in the grid: a repeat count, a comma, a slash (the last level keeps its
      // zero), a point over two records, an empty record and a quoted text after
      // the values taken, each among plain records.
      {"far records that are not plain", model_with([](int k, std::string& r) {
         if (k == far_point) r = "0 0 3*2.5";
         if (k == far_point + 10) r = "0,0,1.0,,4.0";
         if (k == far_point + 20) r = "0 0 1.0 2.0 /";
         if (k == far_point + 30) r = "0 0 1.0\n2.0 3.0";
         if (k == far_point + 40) r = "\n" + r;
         if (k == far_point + 50) r += " 'text'";
       })},
      // A point over two records early on puts every later point one record further,
      // and far points have unset values, which must read as zeros.
      {"near point over two records, unset far values", model_with([](int k, std::string& r) {
         if (k == near_point) r = "0 0 1.0\n2.0 3.0";
         if (k > far_point && k % 100 == 0) r = "0 0 5.0 6.0,,";
         if (k > far_point && k % 100 == 50) r = "0 0 ,6.0 /";
       })},
      // A record that the plain path reads in part (up to the repeat count) leaves none
      // of its values behind; the point before it, with a null value, leaves its first
      // level unset.
      {"near point over two records, far record read in part", model_with([](int k, std::string& r) {
         if (k == near_point) r = "0 0 1.0\n2.0 3.0";
         if (k == far_point - 1) r = "0 0,,5.0,6.0";
         if (k == far_point) r = "0 0 7.0 8.0 2*9.0";
       })},
      {"records after the grid", plain_model() + std::string(3 << 20, '\n')},
      {"blank records of blanks and tabs after the grid", plain_model() + " \t\n\n  \n\t\n"},
      // Points after the grid are never read.
      {"plain points after the grid", plain_model() + plain_record(7) + "\n" + plain_record(8) + "\n"},
      {"a record longer than the reader's buffer near the end", model_with([](int k, std::string& r) {
         if (k == points - 3) r += std::string(300 << 10, ' ') + "1 2 3";
       })},
      {"the grid's last record without a line feed",
       [] {
         std::string model = plain_model();
         model.pop_back();
         return model;
       }()},
      {"the grid's last record without a line feed, ending in a carriage return",
       [] {
         std::string model = plain_model();
         model.back() = '\r';
         return model;
       }()},
  };
  for (const row& r : rows) expect_same_run(r.what, r.model, 0);
}

TEST(large_grid, faults_far_in_the_grid) {
  struct row {
    const char* what;
    std::string model;
    int status;
  };
  const std::string plain = plain_model();
  const std::vector<row> rows = {
      {"a letter in a value", model_with([](int k, std::string& r) {
         if (k == far_point) r = "0 0 1.0 2.x 3.0";
       }),
       59},
      {"a value out of range", model_with([](int k, std::string& r) {
         if (k == far_point) r = "0 0 1.0 2.0 1e39";
       }),
       64},
      {"the grid ends early", plain.substr(0, plain.size() - plain.size() / 5), 24},
      {"the grid ends inside a record", plain.substr(0, plain.size() - plain.size() / 5 - 7), 24},
  };
  for (const row& r : rows) expect_same_run(r.what, r.model, r.status);
}

TEST(large_grid, unset_values_after_a_near_point_over_two_records_are_zero) {
  // The point at `far_point` has levels 1 and 3 unset; its slice value is 0 - 0.
  const std::string model = model_with([](int k, std::string& r) {
    if (k == near_point) r = "0 0 1.0\n2.0 3.0";
    if (k == far_point) r = "0 0,,8.0 /";
  });
  work_dir dir;
  dir.write("model.txt", model);
  const tool_result result = run_tool(dir, {"model.txt", "21000"});
  ASSERT_EQ(result.exit_code(), 0) << result.error;
  const std::string slice = dir.read("deformation.txt");
  constexpr std::size_t line = 46;
  ASSERT_EQ(slice.size(), points * line);
  // The point starts row 76 (latitude 89.5 - 75 x 1.0) at longitude 0.
  static_assert(far_point % nlon == 0 && far_point / nlon == 75);
  EXPECT_EQ(slice.substr(static_cast<std::size_t>(far_point) * line, line), record(zero, fixed("14.50000"), zero));
}

TEST(large_grid, sigterm_at_any_moment_of_a_run) {
  // A SIGTERM at any moment, the read of the grid included, ends the run with its
  // report and status 1, or finds the run over.
  const std::string model = plain_model();
  const run_outcome complete = run_on_file(model);
  ASSERT_EQ(complete.status, 0);
  work_dir dir;
  dir.write("model.txt", model);
  int reported = 0;
  // On a busy machine the first attempts may all end before the handlers are in place:
  // later ones wait longer. The moments are 30 times further apart where the emulator
  // takes about 0.2 s to start the tool.
  const int step_microseconds = testing::under_emulator() ? 30000 : 1000;
  for (int attempt = 0; attempt < 16 || (reported == 0 && attempt < 64); ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    ::unlink(dir.file("deformation.txt").c_str());
    testing::child_options child;
    child.arguments = {"model.txt", "21000"};
    child.directory = dir.path();
    child.input_from_null = true;
    child.environment = {{"TXR_DISABLE_STACK_TRACE", "1"}};
    child.output_file = dir.root() + "/stdout";
    child.error_file = dir.root() + "/stderr";
    testing::child_process tool(DEFSLICE_EXE, child);
    std::this_thread::sleep_for(std::chrono::microseconds(step_microseconds * attempt));
    tool.send(SIGTERM);
    const tool_result result = tool.finish();
    if (result.killed_by() == SIGTERM) continue;  // before the run frame caught signals
    if (result.exit_code() == 0) {
      EXPECT_TRUE(dir.read("deformation.txt") == complete.slice);
      continue;
    }
    EXPECT_EQ(result.exit_code(), 1);
    EXPECT_EQ(result.error, "recio: error (78): process killed (SIGTERM)\n");
    ++reported;
  }
  EXPECT_GT(reported, 0);
}

}  // namespace
}  // namespace defslice::cli
