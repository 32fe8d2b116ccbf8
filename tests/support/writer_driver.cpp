// A small program that frames a run and performs output statements given on its
// command line, so that the output of units, the settings from the environment and the
// failures of writing can be seen from outside: standard output, standard error, the
// files written and the exit status.
//
// Each argument is one command, its fields separated by '|':
//   open|UNIT|NAME|old or replace     close|UNIT
//   write|UNIT|ITEM|ITEM...           ITEM is t:TEXT, i:INTEGER or r:REAL
//   slice|UNIT|COUNT                  COUNT statements of three reals, as slice lines
//   internal|LENGTH|ITEM...           a statement into an internal record of LENGTH
//   setenv|NAME|VALUE                 signal|NUMBER (raised)    stop
// After the last command the run ends normally.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "textio/run/diagnostics.h"
#include "textio/write/free_form_writer.h"
#include "textio/run/run_frame.h"
#include "textio/units/text_buffer.h"
#include "textio/units/units.h"

namespace {

using namespace defslice;

std::vector<std::string> fields_of(const char* command) {
  std::vector<std::string> fields;
  std::string field;
  for (const char* p = command; *p != '\0'; ++p) {
    if (*p == '|') {
      fields.push_back(field);
      field.clear();
    } else {
      field += *p;
    }
  }
  fields.push_back(field);
  return fields;
}

std::vector<output_item> items_of(const std::vector<std::string>& fields, std::size_t first,
                                  std::deque<std::string>& texts) {
  std::vector<output_item> items;
  for (std::size_t i = first; i < fields.size(); ++i) {
    const std::string& field = fields[i];
    const std::string value = field.size() >= 2 ? field.substr(2) : "";
    switch (field.empty() ? '?' : field[0]) {
      case 't':
        texts.push_back(value);
        items.push_back(output_item::of(std::string_view(texts.back())));
        break;
      case 'i': items.push_back(output_item::of(static_cast<std::int32_t>(std::atol(value.c_str())))); break;
      case 'r': items.push_back(output_item::of(std::strtof(value.c_str(), nullptr))); break;
      default: std::abort();
    }
  }
  return items;
}

}  // namespace

int main(int argc, char** argv) {
  start_run(argc, argv);
  for (int a = 1; a < argc; ++a) {
    const std::vector<std::string> f = fields_of(argv[a]);
    const std::string& command = f[0];
    std::deque<std::string> texts;
    if (command == "open") {
      open_unit(std::atoi(f[1].c_str()), make_text_buffer(f[2]),
                f[3] == "old" ? open_status::old : open_status::replace);
    } else if (command == "close") {
      close_unit(std::atoi(f[1].c_str()));
    } else if (command == "write") {
      write_free_form(std::atoi(f[1].c_str()), items_of(f, 2, texts));
    } else if (command == "slice") {
      const int unit = std::atoi(f[1].c_str());
      const long count = std::atol(f[2].c_str());
      for (long i = 0; i < count; ++i) {
        const float lon = -180.0f + 0.25f * static_cast<float>(i % 1440);
        const float lat = 90.0f - 0.25f * static_cast<float>(i / 1440);
        const float v = 0.001f * static_cast<float>(i % 997) - 0.3f;
        write_free_form(unit, {output_item::of(lon), output_item::of(lat), output_item::of(v)});
      }
    } else if (command == "internal") {
      std::vector<char> record(std::strtoul(f[1].c_str(), nullptr, 10));
      write_free_form_internal(record.data(), record.size(), items_of(f, 2, texts));
    } else if (command == "setenv") {
      ::setenv(f[1].c_str(), f[2].c_str(), 1);
    } else if (command == "signal") {
      std::raise(std::atoi(f[1].c_str()));
    } else if (command == "stop") {
      stop_run(0);
    } else {
      std::abort();
    }
  }
  finish_run();
}
