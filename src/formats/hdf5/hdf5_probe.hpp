// The HDF5 library trusts the structure of the files it reads: some damaged
// files make it read through null or stray pointers, which no caller can
// prevent from inside the process. A probe opens the scan in a child process
// first, as the run would, and reads one pixel of the first and last frame of
// each kind; when the library brings the child down, the run refuses the file
// with one line instead of crashing on it.
#pragma once

#include <string>

#include "formats/hdf5/hdf5_source.hpp"

namespace zef {

// False with ERROR ("ERROR: <file>: ...") when opening the scan of OPTIONS
// ends the child process by a signal (or by the exit of a sanitizer that
// caught the fault first). True otherwise, also when the child could not be
// started or the open merely failed: the run's own open then says why. While the child runs, SIGINT and SIGTERM end it and the run.
bool zef_probe_hdf5(const Hdf5InputOptions& options, std::string& error);

}  // namespace zef
