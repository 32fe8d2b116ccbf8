#include "textio/traceback.h"

namespace defslice {

std::size_t append_traceback(char* /*buffer*/, std::size_t used, std::size_t /*capacity*/, bool /*verbose*/,
                             int /*frames_to_skip*/) {
  // The block is added with the unwinder; until then the diagnostic line stands alone.
  return used;
}

}  // namespace defslice
