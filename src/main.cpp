// Process entry: frame the run, run the job, end the run.
#include "slice/driver.h"
#include "textio/run/diagnostics.h"
#include "textio/run/run_frame.h"

int main(int argc, char** argv) {
  defslice::start_run(argc, argv);
  defslice::run_driver();
  defslice::finish_run();
}
