// Bytes placed right before a page that cannot be read, so that a read of even one byte
// past their end faults in every build, not only under AddressSanitizer. For checking
// that a scanner given (text, length) stays inside it.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace defslice::testing {

class guarded_bytes {
 public:
  guarded_bytes() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* mapped = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<char*>(mapped);
    if (mprotect(base_ + page_, page_, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
  }
  ~guarded_bytes() { munmap(base_, 2 * page_); }
  guarded_bytes(const guarded_bytes&) = delete;
  guarded_bytes& operator=(const guarded_bytes&) = delete;

  // Copies `bytes` (at most a page) so that their last byte is the last readable one,
  // and returns where they start. The previous placement is overwritten.
  const char* place(std::string_view bytes) {
    if (bytes.size() > page_) throw std::length_error("more than a page");
    char* start = base_ + page_ - bytes.size();
    std::memcpy(start, bytes.data(), bytes.size());
    return start;
  }

 private:
  std::size_t page_;
  char* base_ = nullptr;
};

}  // namespace defslice::testing
