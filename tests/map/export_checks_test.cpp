// defslice-map-level on files that are not exports as defslice-export writes them, and on
// outputs that must not be written: each is refused in one line with status 1, before
// anything large is allocated, nothing is waited on and no file is overwritten.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "export/export_run.h"

namespace defslice::map_test {
namespace {

using export_test::run_export;
using export_test::run_program;
using export_test::tool_result;
using export_test::work_dir;

constexpr const char* helper_name = "defslice-map-level: ";
constexpr const char* not_an_export = "a netCDF file, but not an export of defslice-export: ";

tool_result run_helper(const work_dir& dir, const std::vector<std::string>& arguments) {
  return run_program(DEFSLICE_MAP_LEVEL_EXE, dir, arguments);
}

// An export written here with the netCDF C library as defslice-export lays it out: two
// levels of 2 x 3 points, unless a case changes a size, a type or a value.
struct crafted_export {
  std::size_t nlat = 2, nlon = 3, text_length = 5;
  std::vector<int> levels = {1, 2};
  int model_ntimes = 2;
  nc_type level_type = NC_INT, lat_type = NC_FLOAT, change_type = NC_FLOAT, title_type = NC_CHAR,
          model_ntimes_type = NC_INT;
};

// The values of a variable are written when they are few; a large one is declared only
// (the library stores nothing for it).
constexpr std::size_t most_values_written = 4096;

void write_crafted(const std::string& path, const crafted_export& e) {
  int ncid = -1;
  ASSERT_EQ(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid), NC_NOERR);
  int old_fill = 0;
  nc_set_fill(ncid, NC_NOFILL, &old_fill);
  const std::size_t nlevels = e.levels.size();
  int level_dim = -1, lat_dim = -1, lon_dim = -1, text_dim = -1;
  ASSERT_EQ(nc_def_dim(ncid, "time", nlevels, &level_dim), NC_NOERR);
  ASSERT_EQ(nc_def_dim(ncid, "lat", e.nlat, &lat_dim), NC_NOERR);
  ASSERT_EQ(nc_def_dim(ncid, "lon", e.nlon, &lon_dim), NC_NOERR);
  ASSERT_EQ(nc_def_dim(ncid, "time_text_length", e.text_length, &text_dim), NC_NOERR);
  int time_var = -1, level_var = -1, lat_var = -1, lon_var = -1, text_var = -1, change_var = -1, value_var = -1;
  ASSERT_EQ(nc_def_var(ncid, "time", NC_FLOAT, 1, &level_dim, &time_var), NC_NOERR);
  ASSERT_EQ(nc_def_var(ncid, "level", e.level_type, 1, &level_dim, &level_var), NC_NOERR);
  ASSERT_EQ(nc_def_var(ncid, "lat", e.lat_type, 1, &lat_dim, &lat_var), NC_NOERR);
  ASSERT_EQ(nc_def_var(ncid, "lon", NC_FLOAT, 1, &lon_dim, &lon_var), NC_NOERR);
  const int text_dims[] = {level_dim, text_dim};
  ASSERT_EQ(nc_def_var(ncid, "time_text", NC_CHAR, 2, text_dims, &text_var), NC_NOERR);
  const int data_dims[] = {level_dim, lat_dim, lon_dim};
  const std::size_t chunk[] = {1, 1, e.nlon};
  ASSERT_EQ(nc_def_var(ncid, "change", e.change_type, 3, data_dims, &change_var), NC_NOERR);
  ASSERT_EQ(nc_def_var(ncid, "value", NC_FLOAT, 3, data_dims, &value_var), NC_NOERR);
  for (const int var : {change_var, value_var}) {
    ASSERT_EQ(nc_def_var_chunking(ncid, var, NC_CHUNKED, chunk), NC_NOERR);
    ASSERT_EQ(nc_def_var_deflate(ncid, var, 1, 1, 1), NC_NOERR);
    nc_put_att_text(ncid, var, "units", 1, "m");
  }
  nc_put_att_text(ncid, NC_GLOBAL, "defslice_export_version", 5, "0.1.0");
  if (e.title_type == NC_CHAR) {
    nc_put_att_text(ncid, NC_GLOBAL, "title", 7, "crafted");
  } else {
    const int title = 7;
    nc_put_att_int(ncid, NC_GLOBAL, "title", e.title_type, 1, &title);
  }
  nc_put_att_text(ncid, NC_GLOBAL, "source", 9, "model.txt");
  nc_put_att_int(ncid, NC_GLOBAL, "model_ntimes", e.model_ntimes_type, 1, &e.model_ntimes);
  ASSERT_EQ(nc_enddef(ncid), NC_NOERR);

  const std::vector<float> times = {0.0f, 1.0f};
  nc_put_var_int(ncid, level_var, e.levels.data());
  nc_put_var_float(ncid, time_var, times.data());
  if (e.nlat <= most_values_written) {
    const std::vector<float> lat = {10.0f, 10.5f};
    nc_put_var_float(ncid, lat_var, lat.data());
  }
  if (e.text_length <= most_values_written) {
    std::vector<char> texts(nlevels * e.text_length, '\0');
    texts[0] = '0';
    texts[e.text_length] = '1';
    nc_put_var_text(ncid, text_var, texts.data());
  }
  if (e.nlat * e.nlon <= most_values_written) {
    const std::vector<float> lon(e.nlon, 5.0f), values(nlevels * e.nlat * e.nlon, 1.0f);
    nc_put_var_float(ncid, lon_var, lon.data());
    nc_put_var_float(ncid, change_var, values.data());
    nc_put_var_float(ncid, value_var, values.data());
  }
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

std::uint64_t file_size(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return static_cast<std::uint64_t>(status.st_size);
}

// The helper's run is one line on standard error, status 1, nothing on standard output.
void expect_refused(const tool_result& run, const std::string& line) {
  EXPECT_EQ(run.exit_code(), 1) << run.error;
  EXPECT_EQ(run.error, line + "\n");
  EXPECT_TRUE(run.output.empty()) << run.output;
}

TEST(map_level_checks, refuses_sizes_types_and_levels_that_the_exporter_does_not_write) {
  struct file_case {
    const char* name;
    std::function<void(crafted_export&)> change;
    std::string reason;  // after "not an export ...: "; "lat bytes" for the lat's size refusal
  };
  const file_case cases[] = {
      {"time_text_length 2^60", [](crafted_export& e) { e.text_length = std::size_t{1} << 60; },
       "its time_text_length, 1152921504606846976, is not that of a TIME text (1 to 64)"},
      {"time_text_length 2^40", [](crafted_export& e) { e.text_length = std::size_t{1} << 40; },
       "its time_text_length, 1099511627776, is not that of a TIME text (1 to 64)"},
      {"time_text_length 65", [](crafted_export& e) { e.text_length = 65; },
       "its time_text_length, 65, is not that of a TIME text (1 to 64)"},
      {"lat 2^31", [](crafted_export& e) { e.nlat = std::size_t{1} << 31; }, "lat bytes"},
      {"a level 2147483647 before level 1",
       [](crafted_export& e) {
         e.levels = {INT_MAX, 1};
         e.model_ntimes = INT_MAX;
       },
       "its levels are not rising level numbers from 1 to model_ntimes (2147483647): it has 1"},
      {"a level 0",
       [](crafted_export& e) {
         e.levels = {0, 1};
       },
       "its levels are not rising level numbers from 1 to model_ntimes (2): it has 0"},
      {"a level past model_ntimes",
       [](crafted_export& e) {
         e.levels = {1, 3};
       },
       "its levels are not rising level numbers from 1 to model_ntimes (2): it has 3"},
      {"a level twice",
       [](crafted_export& e) {
         e.levels = {2, 2};
       },
       "its levels are not rising level numbers from 1 to model_ntimes (2): it has 2"},
      {"fewer model levels than held", [](crafted_export& e) { e.model_ntimes = 1; },
       "its model_ntimes, 1, is not a number of levels of a model of which it holds 2"},
      {"level of shorts", [](crafted_export& e) { e.level_type = NC_SHORT; },
       "the variable level is not of the type and dimensions that the exporter writes"},
      {"lat of doubles", [](crafted_export& e) { e.lat_type = NC_DOUBLE; },
       "the variable lat is not of the type and dimensions that the exporter writes"},
      {"change of doubles", [](crafted_export& e) { e.change_type = NC_DOUBLE; },
       "the variable change is not of the type and dimensions that the exporter writes"},
      {"a title that is a number", [](crafted_export& e) { e.title_type = NC_INT; },
       "the global attribute title is not text"},
      {"model_ntimes a float", [](crafted_export& e) { e.model_ntimes_type = NC_FLOAT; },
       "it has no global attribute model_ntimes"},
  };
  {
    // The crafted layout unchanged is an export: each refusal below is its one change.
    // Six points at longitude 5 and latitudes 10 and 10.5, each changed by 1, in the
    // slice's three 15-column fields.
    work_dir dir;
    write_crafted(dir.file("crafted.nc"), {});
    const tool_result slice = run_helper(dir, {"slice", "crafted.nc", "--level", "2"});
    ASSERT_EQ(slice.exit_code(), 0) << slice.error;
    std::string expected;
    for (const char* lat : {"   10.00000    ", "   10.50000    "}) {
      for (int j = 0; j < 3; ++j) expected += std::string("   5.000000    ") + lat + "   1.000000    \n";
    }
    EXPECT_EQ(slice.output, expected);
  }
  for (const file_case& c : cases) {
    SCOPED_TRACE(c.name);
    work_dir dir;
    crafted_export e;
    c.change(e);
    write_crafted(dir.file("crafted.nc"), e);
    const std::string reason = c.reason == "lat bytes"
                                   ? "the variable lat declares more values than a file of " +
                                         std::to_string(file_size(dir.file("crafted.nc"))) + " bytes can hold"
                                   : c.reason;
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"list", "crafted.nc"},
                                                      {"find", "crafted.nc", "--levels", "1-3"},
                                                      {"slice", "crafted.nc", "--level", "1"}}) {
      SCOPED_TRACE(arguments.front());
      const tool_result run = run_helper(dir, arguments);
      expect_refused(run, std::string(helper_name) + "crafted.nc: " + not_an_export + reason);
      // Refused before anything as large as the file declares is allocated.
      EXPECT_LT(run.max_rss_kib, 256 * 1024);
    }
  }
}

// A FIFO with no writer, given as the export: refused without being opened. Should the
// helper open it, a writer opened here ends its wait with an empty file, which it
// refuses for another reason.
TEST(map_level_checks, refuses_a_fifo_without_opening_it) {
  work_dir dir;
  const std::string fifo = dir.file("fifo.nc");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        ::close(fd);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const tool_result run = run_helper(dir, {"list", "fifo.nc"});
  done = true;
  writer.join();
  expect_refused(run, std::string(helper_name) + "fifo.nc: not a regular file: a FIFO");
  expect_refused(run_helper(dir, {"list", "."}), std::string(helper_name) + ".: not a regular file: a directory");
}

TEST(map_level_checks, never_writes_the_slice_onto_the_export_or_a_file_that_is_not_regular) {
  work_dir dir;
  dir.write("model.txt", "2 10.0 0.0 0 0 1.0 1.0 2 2\n 0.00 1.00\n0 0 1 2\n1 0 3 4\n0 1 5 6\n1 1 7 8\n");
  ASSERT_EQ(run_export(dir, {"-o", "e.nc", "model.txt"}).exit_code(), 0);
  const std::string exported = dir.read("e.nc");
  ASSERT_EQ(::link(dir.file("e.nc").c_str(), dir.file("hard.nc").c_str()), 0);
  ASSERT_EQ(::symlink("e.nc", dir.file("soft.nc").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  const std::string onto = "it is the export being read, which the slice text would overwrite";
  const struct {
    std::string export_name, output, line;
  } cases[] = {
      {"e.nc", "e.nc", "e.nc: " + onto},
      {"e.nc", "./e.nc", "./e.nc: " + onto},
      {"e.nc", "hard.nc", "hard.nc: " + onto},
      {"e.nc", "soft.nc", "soft.nc: " + onto},
      {"soft.nc", "e.nc", "e.nc: " + onto},
      {"e.nc", "folder", "folder: not a regular file: a directory"},
      {"e.nc", "/dev/full", "/dev/full: not a regular file: a character device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.export_name + " -o " + c.output);
    expect_refused(run_helper(dir, {"slice", c.export_name, "--level", "2", "-o", c.output}), helper_name + c.line);
    EXPECT_TRUE(dir.read("e.nc") == exported);
  }
  // Any other regular file is written.
  const tool_result written = run_helper(dir, {"slice", "e.nc", "--level", "2", "-o", "level.txt"});
  EXPECT_EQ(written.exit_code(), 0) << written.error;
  EXPECT_EQ(dir.read("level.txt").size(), 4u * 46u);
}

TEST(map_level_checks, leaves_a_character_device_given_as_the_output_as_it_is) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device needs root";
  work_dir dir;
  dir.write("model.txt", "2 10.0 0.0 0 0 1.0 1.0 1 1\n 0.00 1.00\n0 0 1 2\n");
  ASSERT_EQ(run_export(dir, {"-o", "e.nc", "model.txt"}).exit_code(), 0);
  // A device of its own, /dev/null's numbers, in the temporary directory.
  const std::string device = dir.file("device");
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod: " << std::strerror(errno);
  }
  expect_refused(run_helper(dir, {"slice", "e.nc", "--level", "2", "-o", "device"}),
                 std::string(helper_name) + "device: not a regular file: a character device");
  struct stat status {};
  ASSERT_EQ(::lstat(device.c_str(), &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  EXPECT_EQ(status.st_rdev, makedev(1, 3));
}

}  // namespace
}  // namespace defslice::map_test
