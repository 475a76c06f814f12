// Helpers shared by the tests: a temporary folder that removes itself, whole
// files in and out, and console capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "io/status.hpp"

namespace zef::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zef_test_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Damages a little-endian TIFF file held in BYTES: every strip of its first
// page (or of its last, LAST_PAGE) placed past the end of the file, the
// directory left intact. The entry StripOffsets (tag 273) holds long values,
// inline for one strip and elsewhere for several.
inline void tiff_strips_past_end(std::string& bytes, bool last_page) {
  const auto byte = [&](std::size_t i) { return std::size_t(static_cast<unsigned char>(bytes.at(i))); };
  const auto word = [&](std::size_t i) { return byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24; };
  std::size_t ifd = word(4), page = ifd;
  while (last_page && ifd != 0) {
    page = ifd;
    ifd = word(ifd + 2 + 12 * (byte(ifd) | byte(ifd + 1) << 8));
  }
  const std::size_t entries = byte(page) | byte(page + 1) << 8;
  for (std::size_t e = 0; e < entries; ++e) {
    const std::size_t at = page + 2 + 12 * e;
    if (byte(at) != 0x11 || byte(at + 1) != 0x01) continue;
    const std::size_t count = word(at + 4);
    const std::size_t values = count == 1 ? at + 8 : word(at + 8);
    for (std::size_t k = 0; k < count; ++k) bytes.replace(values + 4 * k, 4, std::string("\xf0\xff\xff\x7f", 4));
  }
}

// Captures everything written on standard output while it lives.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
  }
  ~ConsoleCapture() {
    if (!taken_) (void)text();
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // Ends the capture and returns what was written.
  std::string text() {
    std::fflush(stdout);
    taken_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};

// Puts the status system in its start state before each test.
class StatusTest : public testing::Test {
 protected:
  void SetUp() override { ST_DEF_SYSTEM(status); }
  Status status = STATUS_GOOD;
};

}  // namespace zef::test
