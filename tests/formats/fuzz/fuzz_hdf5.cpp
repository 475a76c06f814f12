// Feeds arbitrary bytes to the HDF5 scan reader as a file, in either layout,
// and reads a small region of the first and last projection, flat and dark.
// Besides the sanitizers' checks: a source that opens has at least one
// projection of a positive size and one angle per projection, and a failed
// open or read says why in an ERROR line.
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/hdf5/hdf5_source.hpp"
#include "support/fuzz_file.hpp"

namespace {

void read_some(zef::ProjectionSource& source, zef::FrameKind kind, std::int64_t count) {
  if (count <= 0) return;
  const zef::FrameRegion region{1, 1, std::min(source.num_image_1, 4), std::min(source.num_image_2, 3)};
  std::vector<float> out(16);
  for (std::int64_t index : {std::int64_t{0}, count - 1}) {
    std::string error;
    if (!source.read(kind, index, region, out, 4, error) && error.rfind("ERROR: ", 0) != 0)
      std::abort();  // a failed read names the file and dataset
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zef::test::fuzz_file_create("/tmp/zef_fuzz_hdf5_");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zef::test::fuzz_file_write(bytes, size);

  for (const char* layout : {"", "NXTOMO"}) {
    zef::Hdf5InputOptions options;
    options.file = zef::test::fuzz_file();
    options.layout = layout;
    options.cache_bytes = 1 << 20;
    std::string error;
    const std::unique_ptr<zef::ProjectionSource> source = zef::zef_open_hdf5(options, error);
    if (!source) {
      if (error.rfind("ERROR: ", 0) != 0) std::abort();
      continue;
    }
    if (source->num_projections < 1 || source->num_image_1 < 1 || source->num_image_2 < 1) std::abort();
    if (source->angles && std::int64_t(source->angles->size()) != source->num_projections) std::abort();
    read_some(*source, zef::FrameKind::projection, source->num_projections);
    read_some(*source, zef::FrameKind::flat, source->num_flats);
    read_some(*source, zef::FrameKind::dark, source->num_darks);
  }
  return 0;
}
