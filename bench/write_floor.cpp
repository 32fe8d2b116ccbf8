// write_floor: the cost floor of writing a slice file one line per write call.
//
//   write_floor FILE LINES [BYTES_PER_LINE]
//
// Creates or empties FILE and makes one write(2) call of BYTES_PER_LINE bytes (default 46: a
// slice line of three 15-column fields and its line feed) for each of LINES lines. The
// whole-process benchmark times it next to defslice, whose default mode makes the same calls.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool parse_count(std::string_view text, unsigned long long& value) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && ptr == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long lines = 0;
  unsigned long long width = 46;
  if (argc < 3 || argc > 4 || !parse_count(argv[2], lines) ||
      (argc == 4 && (!parse_count(argv[3], width) || width == 0 || width > (1u << 20)))) {
    std::fprintf(stderr, "usage: write_floor FILE LINES [BYTES_PER_LINE]\n");
    return 2;
  }
  // A typical slice line, repeated or cut to the requested width, ending in a line feed.
  const std::string_view sample = "   120.0000       45.50000       123.4560    ";
  std::vector<char> line(width);
  for (std::size_t k = 0; k + 1 < width; ++k) line[k] = sample[k % sample.size()];
  line[width - 1] = '\n';

  const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    std::fprintf(stderr, "write_floor: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  for (unsigned long long n = 0; n < lines; ++n) {
    std::size_t done = 0;
    while (done < line.size()) {
      const ssize_t w = ::write(fd, line.data() + done, line.size() - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        std::fprintf(stderr, "write_floor: write to %s: %s\n", argv[1], std::strerror(errno));
        return 1;
      }
      done += static_cast<std::size_t>(w);
    }
  }
  if (::close(fd) != 0) {
    std::fprintf(stderr, "write_floor: close %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  return 0;
}
