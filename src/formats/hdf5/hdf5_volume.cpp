/*
 * Copies a raw volume of 32-bit reals, one z slice at a time, into a new HDF5 file as a chunked
 * /exchange/data dataset, with axis, unit and voxel-size attributes and an optional string dataset
 * of the run's parameters. Two helpers write a scalar fixed-length string as an attribute or as a
 * dataset. The writer creates every handle first and then streams the slices through one reusable
 * buffer. On any failure it closes what was opened and removes the partial file.
 */
#include "formats/hdf5/hdf5_volume.hpp"

#include <hdf5.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zef {
namespace {

// Writes exactly value.size() bytes with no terminator stored. Returns false when creating or
// writing the attribute fails, and closes every handle it opened in either case.
bool string_attribute(hid_t object, const char* name, const std::string& value) {
  const hid_t type = H5Tcopy(H5T_C_S1);
  H5Tset_size(type, value.size());
  const hid_t space = H5Screate(H5S_SCALAR);
  const hid_t attribute = H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
  const bool ok = attribute >= 0 && H5Awrite(attribute, type, value.data()) >= 0;
  if (attribute >= 0) H5Aclose(attribute);
  H5Sclose(space);
  H5Tclose(type);
  return ok;
}

// A scalar dataset NAME of one fixed-length string holding TEXT.
bool string_dataset(hid_t file, hid_t links, const char* name, const std::string& text) {
  const hid_t type = H5Tcopy(H5T_C_S1);
  H5Tset_size(type, text.size());
  // Null padding instead of the type's default null termination, so a reader keeps the last of the
  // text.size() characters rather than taking it for a terminator.
  H5Tset_strpad(type, H5T_STR_NULLPAD);
  const hid_t space = H5Screate(H5S_SCALAR);
  // LINKS lets the path create /process as an intermediate group.
  const hid_t set = H5Dcreate2(file, name, type, space, links, H5P_DEFAULT, H5P_DEFAULT);
  const bool ok = set >= 0 && H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, text.data()) >= 0;
  if (set >= 0) H5Dclose(set);
  H5Sclose(space);
  H5Tclose(type);
  return ok;
}

}  // namespace

bool zef_write_hdf5_volume(const std::string& raw, const std::string& name, std::int32_t num_x,
                           std::int32_t num_y, std::int32_t num_z, const std::array<double, 3>& spacing_mm,
                           const std::string& parameter_text, std::string& error) {
  // Turns off HDF5's automatic printing of errors, so failures are reported through ERROR alone.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  std::FILE* in = std::fopen(raw.c_str(), "rb");
  if (in == nullptr) {
    error = "ERROR: Problem reading " + raw + ": " + std::strerror(errno);
    return false;
  }
  // H5F_ACC_TRUNC replaces any existing file of that name.
  const hid_t file = H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  bool ok = file >= 0;
  // Starts at -1 so the cleanup closes only the handles actually created. If the file cannot be
  // created, ok is false and the slice loop never runs.
  hid_t links = -1, create = -1, space = -1, set = -1;
  if (ok) {
    links = H5Pcreate(H5P_LINK_CREATE);
    H5Pset_create_intermediate_group(links, 1);
    // The order is z, y, x, so x varies fastest, as in the raw file. One chunk holds one z slice;
    // for example, 2048 x 2048 slices make chunks of 16 MiB.
    const hsize_t dims[3] = {hsize_t(num_z), hsize_t(num_y), hsize_t(num_x)};
    const hsize_t chunk[3] = {1, hsize_t(num_y), hsize_t(num_x)};
    create = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(create, 3, chunk);
    space = H5Screate_simple(3, dims, nullptr);
    set = H5Dcreate2(file, "/exchange/data", H5T_IEEE_F32LE, space, links, create, H5P_DEFAULT);
    // The && chain stops at the first attribute that fails.
    ok = set >= 0 && string_attribute(set, "axes", "z:y:x") && string_attribute(set, "units", "cm^-1") &&
         string_attribute(set, "voxel_size_units", "mm");
    if (ok) {
      // Spacing arrives as x y z and is reversed to match the "z:y:x" axes. It is written from
      // native doubles into a little-endian 64-bit file type.
      const double sizes[3] = {spacing_mm[2], spacing_mm[1], spacing_mm[0]};
      const hsize_t three = 3;
      const hid_t vector = H5Screate_simple(1, &three, nullptr);
      const hid_t attribute = H5Acreate2(set, "voxel_size", H5T_IEEE_F64LE, vector, H5P_DEFAULT, H5P_DEFAULT);
      ok = attribute >= 0 && H5Awrite(attribute, H5T_NATIVE_DOUBLE, sizes) >= 0;
      if (attribute >= 0) H5Aclose(attribute);
      H5Sclose(vector);
    }
    if (ok && !parameter_text.empty()) ok = string_dataset(file, links, "/process/parameters", parameter_text);
  }
  // A single slice buffer of num_x * num_y floats is reused for every z. The bytes go to H5Dwrite
  // as native floats, so the raw file must be in the machine's byte order.
  std::vector<float> slice(std::size_t(num_x) * std::size_t(num_y));
  for (std::int32_t z = 0; z < num_z && ok; ++z) {
    // A short read, including a raw file with fewer than num_z slices, stops the copy and names
    // the slice by its 1-based number.
    if (std::fread(slice.data(), sizeof(float), slice.size(), in) != slice.size()) {
      error = "ERROR: Problem reading slice " + std::to_string(z + 1) + " of " + raw;
      ok = false;
      break;
    }
    // Selects slab z, 1 x num_y x num_x, in the file. The memory space is the whole buffer.
    const hsize_t start[3] = {hsize_t(z), 0, 0};
    const hsize_t count[3] = {1, hsize_t(num_y), hsize_t(num_x)};
    const hid_t file_space = H5Dget_space(set);
    const hid_t memory_space = H5Screate_simple(3, count, nullptr);
    ok = H5Sselect_hyperslab(file_space, H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0 &&
         H5Dwrite(set, H5T_NATIVE_FLOAT, memory_space, file_space, H5P_DEFAULT, slice.data()) >= 0;
    H5Sclose(memory_space);
    H5Sclose(file_space);
  }
  std::fclose(in);
  if (set >= 0) H5Dclose(set);
  if (space >= 0) H5Sclose(space);
  if (create >= 0) H5Pclose(create);
  if (links >= 0) H5Pclose(links);
  // A failed close counts as a failure, because buffered data is flushed at that point.
  if (file >= 0 && H5Fclose(file) < 0) ok = false;
  if (!ok) {
    // An earlier read error message is kept. Otherwise a generic write error is set, and the
    // partial file is deleted.
    if (error.empty()) error = "ERROR: Problem writing the volume into " + name;
    std::remove(name.c_str());
  }
  return ok;
}

}  // namespace zef
