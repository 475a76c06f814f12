// The file through which a libFuzzer target hands each input to a reader that
// reads files: made once under /tmp (removed at exit) and rewritten with
// every input. Any failure to make or write it ends the run.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zef::test {

inline std::string& fuzz_file() {
  static std::string name;
  return name;
}

// Makes the file, its name beginning with PREFIX ("/tmp/zef_fuzz_tiff_").
inline void fuzz_file_create(const std::string& prefix) {
  std::string pattern = prefix + "XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) std::abort();
  close(fd);
  fuzz_file() = pattern;
  std::atexit([] { std::remove(fuzz_file().c_str()); });
}

// Replaces the file's contents with SIZE BYTES.
inline void fuzz_file_write(const std::uint8_t* bytes, std::size_t size) {
  std::FILE* f = std::fopen(fuzz_file().c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(bytes, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

}  // namespace zef::test
