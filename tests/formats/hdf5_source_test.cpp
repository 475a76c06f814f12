// The HDF5 scan reader on files the library itself mishandles: damaged chunk
// indexes and layouts must end in an ERROR line, never a read outside a buffer
// (the sanitizer builds run these), and frames a file never stored are
// refused rather than read as zeros.
#include <hdf5.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/hdf5/hdf5_source.hpp"

namespace {

namespace fs = std::filesystem;

// Opens FILE in LAYOUT and reads every frame of every kind whole; the errors
// met on the way, one per failed open or read.
std::vector<std::string> read_all(const std::string& file, const std::string& layout, std::int64_t cache_bytes) {
  std::vector<std::string> errors;
  zef::Hdf5InputOptions options;
  options.file = file;
  options.layout = layout;
  options.cache_bytes = cache_bytes;
  std::string error;
  const auto source = zef::zef_open_hdf5(options, error);
  if (!source) return {error};
  const zef::FrameRegion region{1, 1, source->num_image_1, source->num_image_2};
  std::vector<float> out(std::size_t(source->num_image_1) * std::size_t(source->num_image_2));
  const std::pair<zef::FrameKind, std::int64_t> kinds[] = {{zef::FrameKind::projection, source->num_projections},
                                                           {zef::FrameKind::flat, source->num_flats},
                                                           {zef::FrameKind::dark, source->num_darks}};
  for (const auto& [kind, count] : kinds)
    for (std::int64_t i = 0; i < count; ++i)
      if (!source->read(kind, i, region, out, std::size_t(source->num_image_1), error)) errors.push_back(error);
  return errors;
}

struct Damaged {
  const char* file;
  // Part of the one error every read of the damaged frames gives.
  const char* error;
};

class DamagedFiles : public testing::TestWithParam<Damaged> {};

TEST_P(DamagedFiles, EndInAnErrorLine) {
  const std::string file = std::string(ZEF_HDF5_DAMAGED) + "/" + GetParam().file;
  for (const char* layout : {"", "NXTOMO", "DXCHANGE"})
    for (std::int64_t cache : {std::int64_t{0}, std::int64_t{1} << 20}) {
      const std::vector<std::string> errors = read_all(file, layout, cache);
      ASSERT_FALSE(errors.empty()) << layout;
      for (const std::string& e : errors) {
        EXPECT_EQ(e.rfind("ERROR: ", 0), 0u) << e;
        if (std::string(layout) != "DXCHANGE") {
          EXPECT_NE(e.find(GetParam().error), std::string::npos) << e;
        }
      }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hdf5, DamagedFiles,
    testing::Values(Damaged{"chunk_of_no_bytes.h5", "not stored whole in the file"},
                    Damaged{"chunk_wider_than_its_elements.h5", "not stored whole in the file"},
                    Damaged{"integer_of_more_bits_than_bytes.h5", "element type is damaged"}),
    [](const testing::TestParamInfo<Damaged>& info) {
      std::string name = info.param.file;
      name = name.substr(0, name.find('.'));
      name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
      return name;
    });

// A DXchange scan of FRAMES frames of 2 x 8 pixels, chunked by frame, of
// which only the first WRITTEN were written (an acquisition that stopped).
std::string incomplete_scan(hsize_t frames, hsize_t written) {
  const std::string name = (fs::temp_directory_path() / ("zef_incomplete_" + std::to_string(::getpid()) + ".h5")).string();
  const hid_t file = H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  const hid_t group = H5Gcreate2(file, "/exchange", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  const hsize_t dims[3] = {frames, 2, 8};
  const hsize_t chunk[3] = {1, 2, 8};
  const hid_t space = H5Screate_simple(3, dims, nullptr);
  const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
  H5Pset_chunk(creation, 3, chunk);
  const hid_t data = H5Dcreate2(file, "/exchange/data", H5T_STD_U16LE, space, H5P_DEFAULT, creation, H5P_DEFAULT);
  std::vector<std::uint16_t> values(std::size_t(written) * 16, 1000);
  if (written > 0) {
    const hsize_t start[3] = {0, 0, 0};
    const hsize_t count[3] = {written, 2, 8};
    H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr);
    const hid_t memory = H5Screate_simple(3, count, nullptr);
    H5Dwrite(data, H5T_NATIVE_UINT16, memory, space, H5P_DEFAULT, values.data());
    H5Sclose(memory);
  }
  H5Dclose(data);
  H5Pclose(creation);
  H5Sclose(space);
  H5Gclose(group);
  H5Fclose(file);
  return name;
}

// Frames stored in every way the reader meets: contiguous, in chunks of one
// frame, in small chunks across frames, rows and columns; in this machine's
// byte order (read from the file directly) and in the other (through the
// library). Every region holds the values written.
struct StoredCase {
  const char* name;
  std::vector<hsize_t> chunk;  // empty: contiguous
  hid_t file_type;
};

class StoredFrames : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredFrames, RegionsHoldTheValuesWritten) {
  const StoredCase& c = GetParam();
  const hsize_t dims[3] = {5, 7, 9};
  std::vector<float> values(5 * 7 * 9);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(i % 251) + 3.0f;
  const std::string name =
      (fs::temp_directory_path() / ("zef_stored_" + std::to_string(::getpid()) + "_" + c.name + ".h5")).string();
  {
    const hid_t file = H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t group = H5Gcreate2(file, "/exchange", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t space = H5Screate_simple(3, dims, nullptr);
    const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
    if (!c.chunk.empty()) H5Pset_chunk(creation, 3, c.chunk.data());
    const hid_t data = H5Dcreate2(file, "/exchange/data", c.file_type, space, H5P_DEFAULT, creation, H5P_DEFAULT);
    ASSERT_GE(H5Dwrite(data, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
    H5Dclose(data);
    H5Pclose(creation);
    H5Sclose(space);
    H5Gclose(group);
    H5Fclose(file);
  }
  zef::Hdf5InputOptions options;
  options.file = name;
  std::string error;
  const auto source = zef::zef_open_hdf5(options, error);
  ASSERT_TRUE(source) << error;
  const zef::FrameRegion regions[] = {{1, 1, 9, 7}, {2, 3, 8, 5}, {4, 6, 4, 7}};
  for (std::int64_t frame : {0, 2, 4})
    for (const zef::FrameRegion& r : regions) {
      const std::size_t stride = 11;
      std::vector<float> out(std::size_t(r.height()) * stride, -1.0f);
      ASSERT_TRUE(source->read(zef::FrameKind::projection, frame, r, out, stride, error)) << error;
      for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
          ASSERT_EQ(out[std::size_t(y) * stride + std::size_t(x)],
                    values[(std::size_t(frame) * 7 + std::size_t(r.y_first - 1 + y)) * 9 + std::size_t(r.x_first - 1 + x)])
              << "frame " << frame << " row " << y << " column " << x;
    }
  fs::remove(name);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, StoredFrames,
    testing::Values(StoredCase{"contiguous_u16", {}, H5T_STD_U16LE},
                    StoredCase{"frame_chunks_u16", {1, 7, 9}, H5T_STD_U16LE},
                    StoredCase{"small_chunks_f32", {2, 3, 4}, H5T_IEEE_F32LE},
                    StoredCase{"small_chunks_i32_big_endian", {2, 3, 4}, H5T_STD_I32BE},
                    StoredCase{"contiguous_f64_big_endian", {}, H5T_IEEE_F64BE}),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST(Hdf5Source, FramesNeverWrittenAreRefused) {
  const std::string name = incomplete_scan(4, 3);
  const std::vector<std::string> errors = read_all(name, "", 0);
  fs::remove(name);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("ERROR: Problem reading projection 4 from "), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("not stored whole in the file"), std::string::npos) << errors[0];

  const std::string whole = incomplete_scan(4, 4);
  EXPECT_TRUE(read_all(whole, "", 0).empty());

  // A kind the scan has none of: a refusal, not a fault.
  zef::Hdf5InputOptions options;
  options.file = whole;
  std::string error;
  const auto source = zef::zef_open_hdf5(options, error);
  ASSERT_TRUE(source) << error;
  ASSERT_EQ(source->num_flats, 0);
  std::vector<float> pixel(1);
  for (const zef::FrameKind kind : {zef::FrameKind::flat, zef::FrameKind::dark}) {
    EXPECT_FALSE(source->read(kind, 0, {1, 1, 1, 1}, pixel, 1, error));
    EXPECT_NE(error.find("no such frames"), std::string::npos) << error;
  }
  fs::remove(whole);
}

}  // namespace
