// Shared by the input tests: a clean stream table and reader state for every
// test, a temporary folder, byte strings spelled out as numbers, and files
// that are not regular files.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "input/dravo_reader.hpp"
#include "input/streams.hpp"
#include "support/test_support.hpp"

namespace zef::test {

class InputTest : public StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    detail::fio_reset_streams();
    detail::dravo_reset_state();
  }
  void TearDown() override { detail::fio_reset_streams(); }

  TempDir dir;
};

inline std::string bytes_of(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Input that is not a regular file, each kind of it: a FIFO, a link to it
// and a folder, made in DIR; a character device; the terminal side of a
// pseudo-terminal. The FIFO and the terminal are held open here for reading
// and writing, so that an open that waits for a writer, or for a carrier,
// returns at once and a test that should fail fails instead of hanging.
class SpecialFiles {
 public:
  explicit SpecialFiles(const TempDir& dir)
      : fifo(dir.file("pipe")), link_to_fifo(dir.file("link_to_pipe")), folder(dir.file("folder")) {
    if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    fifo_fd_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    std::filesystem::create_symlink(fifo, link_to_fifo);
    std::filesystem::create_directory(folder);
    terminal_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (fifo_fd_ < 0 || terminal_fd_ < 0 || ::grantpt(terminal_fd_) != 0 || ::unlockpt(terminal_fd_) != 0 ||
        ::ptsname(terminal_fd_) == nullptr)
      throw std::runtime_error("no FIFO or pseudo-terminal for the test");
    terminal = ::ptsname(terminal_fd_);
  }
  ~SpecialFiles() {
    if (fifo_fd_ >= 0) ::close(fifo_fd_);
    if (terminal_fd_ >= 0) ::close(terminal_fd_);
  }
  SpecialFiles(const SpecialFiles&) = delete;
  SpecialFiles& operator=(const SpecialFiles&) = delete;

  const std::string fifo, link_to_fifo, folder;
  const std::string device = "/dev/zero";
  std::string terminal;

 private:
  int fifo_fd_ = -1;
  int terminal_fd_ = -1;
};

}  // namespace zef::test
