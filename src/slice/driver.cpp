#include "slice/driver.h"

namespace defslice {

void run_driver() {}

}  // namespace defslice
