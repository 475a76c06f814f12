// Loaded into the program with LD_PRELOAD: every fsync fails as a failing
// disc or network file system makes it fail, with EIO.
#include <cerrno>

extern "C" int fsync(int /*descriptor*/) {
  errno = EIO;
  return -1;
}
