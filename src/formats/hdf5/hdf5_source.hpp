// Projections, flats, darks and angles from one HDF5 file per scan, in the
// DXchange layout (/exchange/data, /exchange/data_white, /exchange/data_dark,
// /exchange/theta) or the NeXus NXtomo layout (/entry/instrument/detector/data
// with /entry/instrument/detector/image_key: 0 projection, 1 flat, 2 dark,
// 3 invalid; angles in /entry/sample/rotation_angle).
//
// A frame dataset is frames x rows x columns of any integer or real type;
// frames are read as hyperslabs of only the rows and columns asked for and
// converted to float by the library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formats/source.hpp"

namespace zef {

struct Hdf5InputOptions {
  std::string file;
  std::string layout;      // "", "DXCHANGE" or "NXTOMO"; "" recognises it
  std::string flats_file;  // "" for the flats of FILE
  std::string darks_file;  // "" for the darks of FILE
  // The chunk cache of each frame dataset, in bytes.
  std::int64_t cache_bytes = 0;
};

// True when NAME is a readable HDF5 file (checked by its signature).
bool zef_is_hdf5_file(const std::string& name);

// Opens the scan. Null with ERROR (one line, "ERROR: " first, naming the file
// and the dataset) when a dataset is missing, of the wrong rank or type, of
// another frame shape than the projections, or when the angles do not match.
std::unique_ptr<ProjectionSource> zef_open_hdf5(const Hdf5InputOptions& options, std::string& error);

}  // namespace zef
