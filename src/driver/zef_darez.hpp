// The main program of the reconstruction worker.
#pragma once

namespace zef {

// Runs the whole program for the command line ARGC/ARGV and returns the
// process exit code (see io/stop.hpp).
int ZEF_DAREZ(int argc, const char* const* argv);

}  // namespace zef
