// Feeds arbitrary bytes to the keyword-header image reader as a file and
// reads a fixed region of image 1 from it. Besides the sanitizers' checks, a
// read must leave the input stream closed and, when it delivers data, deliver
// the whole region.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/dravo_reader.hpp"
#include "input/streams.hpp"
#include "io/status.hpp"
#include "support/fuzz_file.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader's message lines would only slow the run down.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  zef::test::fuzz_file_create("/tmp/zef_fuzz_dravo_");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zef::test::fuzz_file_write(bytes, size);

  // Every input starts from the state of a fresh program.
  zef::Status status = zef::STATUS_GOOD;
  zef::ST_DEF_SYSTEM(status);
  zef::detail::dravo_reset_state();

  constexpr int xmaxdat = 16;
  constexpr int ymaxdat = 16;
  std::array<float, xmaxdat * ymaxdat> data{};
  int retstat = -5;
  int xnumdat = -7;
  int ynumdat = -7;
  zef::ZEF_IN_DRAVO(xmaxdat, ymaxdat, 3, 2, 10, 12, zef::test::fuzz_file(), retstat, xnumdat, ynumdat, data, status);

  int close_status = 0;
  zef::FIO_FILECLOSEC(zef::FIO_INPUT_ID, close_status);
  if (close_status != 2) std::abort();  // the reader left its stream open
  if (xnumdat != -7 && (xnumdat != 8 || ynumdat != 11 || status != zef::STATUS_GOOD)) std::abort();
  return 0;
}
