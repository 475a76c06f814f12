/*
 * Opens a tomography scan stored in HDF5, in DXchange or NXtomo layout, and serves its projection,
 * flat and dark frames as a ProjectionSource that reads rectangular regions into float rows.
 * zef_open_hdf5 opens the file, picks the layout and opens each frame dataset through open_frames,
 * which relies on open_numeric to check element type, rank and stored extent. It then maps each
 * kind's frame index to a dataset frame, by identity for DXchange and by image_key values for
 * NXtomo, and reads the angles and groups the flats. Each read goes either straight to the file
 * with pread, when elements are stored unfiltered in this machine's byte order, or through H5Dread
 * after every chunk it touches is found within the file. One OpenFile is shared by shared_ptr
 * among the frame sets that use it, and the stored elements pass through a per-thread scratch
 * buffer before being converted to float here.
 */
#include "formats/hdf5/hdf5_source.hpp"

#include <hdf5.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

namespace zef {
namespace {

// The library prints its own error stack unless told not to; the run says
// what went wrong in its own lines.
void quiet_library() {
  // call_once silences the automatic error printing a single time per process, even when several
  // threads open files at once.
  static std::once_flag once;
  std::call_once(once, [] { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); });
}

// An identifier of the library that is closed with its own function.
class Handle {
 public:
  Handle() = default;
  // Takes ownership of ID; CLOSE runs on it once, when the handle is reset, reassigned or
  // destroyed.
  Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  // The moved-from handle is left invalid, so only the new owner ever closes the identifier.
  Handle(Handle&& other) noexcept : id_(std::exchange(other.id_, H5I_INVALID_HID)), close_(other.close_) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      // The identifier held so far is closed before another is taken over, so none is leaked.
      reset();
      id_ = std::exchange(other.id_, H5I_INVALID_HID);
      close_ = other.close_;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  hid_t get() const { return id_; }
  // The library returns negative identifiers on failure, so a Handle built straight from a failed
  // call is invalid and closes nothing.
  bool valid() const { return id_ >= 0; }

 private:
  void reset() {
    if (id_ >= 0 && close_ != nullptr) close_(id_);
    id_ = H5I_INVALID_HID;
  }
  hid_t id_ = H5I_INVALID_HID;
  herr_t (*close_)(hid_t) = nullptr;
};

// stat follows links; missing names, directories and devices all give false, so the HDF5 calls
// only see regular files.
bool regular_file(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// True when every link on PATH ("/a/b/c") exists.
bool path_exists(hid_t file, const std::string& path) {
  // Starts after the leading slash and checks each prefix in turn. For "/exchange/data" it tries
  // "/exchange", then "/exchange/data", and stops at the first link that is absent or cannot be
  // checked.
  std::size_t at = 1;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::string prefix = path.substr(0, slash);
    if (H5Lexists(file, prefix.c_str(), H5P_DEFAULT) <= 0) return false;
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return true;
}

// One open scan file. Copies are deleted so that the descriptor is closed exactly once; the HDF5
// identifier is closed by its Handle.
struct OpenFile {
  std::string name;
  Handle id;
  // The same file for reading stored elements directly (-1: not open).
  int fd = -1;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Checks in order, from the cheapest up: regular file, HDF5 signature, then a read-only open. Each
// step has its own message.
std::shared_ptr<OpenFile> open_file(const std::string& name, std::string& error) {
  quiet_library();
  if (!regular_file(name)) {
    error = "ERROR: " + name + ": not found or not a regular file";
    return nullptr;
  }
  if (H5Fis_hdf5(name.c_str()) <= 0) {
    error = "ERROR: " + name + ": not an HDF5 file";
    return nullptr;
  }
  auto file = std::make_shared<OpenFile>();
  file->name = name;
  file->id = Handle(H5Fopen(name.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!file->id.valid()) {
    error = "ERROR: " + name + ": cannot be opened as an HDF5 file (truncated or damaged)";
    return nullptr;
  }
  // A failed open leaves fd at -1, which only turns off direct reads in open_frames; O_CLOEXEC
  // keeps the descriptor out of programs started later.
  file->fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  return file;
}

// The "file, dataset path" prefix shared by the error messages about one dataset.
std::string where(const OpenFile& file, const std::string& path) { return file.name + ", dataset " + path; }

// The library trusts the sizes and places a file gives for its stored data;
// a damaged file can make it read past its own buffers. Data kept whole
// (contiguous or in the object header) must hold every element and lie
// within the file.
bool stored_within_file(const OpenFile& file, const std::string& path, hid_t dataset,
                        const std::vector<hsize_t>& dims, std::string& error) {
  // An invalid property list gives H5D_LAYOUT_ERROR, which falls through to the last branch and is
  // refused.
  const Handle creation(H5Dget_create_plist(dataset), H5Pclose);
  const H5D_layout_t layout = creation.valid() ? H5Pget_layout(creation.get()) : H5D_LAYOUT_ERROR;
  if (layout == H5D_CHUNKED) return true;  // checked chunk by chunk as frames are read
  const Handle type(H5Dget_type(dataset), H5Tclose);
  const std::size_t element = type.valid() ? H5Tget_size(type.get()) : 0;
  // Sizes were checked against far smaller limits than this product's range.
  long double needed = static_cast<long double>(element);
  for (hsize_t d : dims) needed *= static_cast<long double>(d);
  hsize_t file_size = 0;
  // Without the file's size nothing can be placed, so the dataset is refused.
  const bool sized = H5Fget_filesize(file.id.get(), &file_size) >= 0;
  const hsize_t stored = H5Dget_storage_size(dataset);
  bool sound = element > 0 && sized;
  // Compact data lives in the object header, so only its stored size is compared.
  if (sound && layout == H5D_COMPACT) {
    sound = static_cast<long double>(stored) >= needed;
  } else if (sound && layout == H5D_CONTIGUOUS) {
    const haddr_t offset = H5Dget_offset(dataset);
    // Storage never allocated reads as the fill value: nothing stored.
    sound = needed == 0 || (offset != HADDR_UNDEF && static_cast<long double>(stored) >= needed &&
                            static_cast<long double>(offset) + needed <= static_cast<long double>(file_size));
  } else if (sound) {
    sound = false;  // virtual or unknown layouts are not read
  }
  if (!sound) error = "ERROR: " + where(file, path) + ": its stored data is missing, short or outside the file "
                      "(truncated or damaged)";
  return sound;
}

// How a dataset's chunks are stored; CHUNK is empty when it is not chunked.
struct Chunking {
  // CHUNK holds the extent of a chunk in each dimension; CHUNK_BYTES is the size of one whole
  // chunk before filters. KNOWN is false when the layout or sizes could not be learned, and every
  // read is then refused.
  std::vector<hsize_t> chunk;
  hsize_t chunk_bytes = 0;
  bool filtered = false;
  hsize_t file_size = 0;
  bool known = false;
};

// Fills a Chunking for DATASET of rank RANK; any failure returns it with KNOWN false.
Chunking chunking_of(hid_t file, hid_t dataset, int rank) {
  Chunking c;
  const Handle creation(H5Dget_create_plist(dataset), H5Pclose);
  if (!creation.valid()) return c;
  // Not chunked: KNOWN is set and CHUNK stays empty, so the chunk checks let the read through.
  if (H5Pget_layout(creation.get()) != H5D_CHUNKED) return c.known = true, c;
  const Handle type(H5Dget_type(dataset), H5Tclose);
  const std::size_t element = type.valid() ? H5Tget_size(type.get()) : 0;
  c.chunk.assign(std::size_t(rank), 0);
  // The chunk's rank must match the dataset's and lie within the library's limit, because the
  // arrays below are sized by H5S_MAX_RANK.
  if (rank < 1 || rank > H5S_MAX_RANK || H5Pget_chunk(creation.get(), rank, c.chunk.data()) != rank || element == 0)
    return c;
  // Example: 2-byte elements in chunks of 1 x 256 x 2048 give 1,048,576 bytes per chunk.
  c.chunk_bytes = element;
  for (hsize_t extent : c.chunk) {
    if (extent == 0) return c;
    c.chunk_bytes *= extent;
  }
  c.filtered = H5Pget_nfilters(creation.get()) > 0;
  // KNOWN needs the file's size, which chunk_at compares every chunk against.
  c.known = H5Fget_filesize(file, &c.file_size) >= 0;
  return c;
}

// The place in the file of the chunk of DATASET at element OFFSET; false
// unless it is stored, within the file and, when the chunks are stored as
// they are, of its full size.
bool chunk_at(const Chunking& c, hid_t dataset, const hsize_t* offset, haddr_t& address) {
  // OFFSET must be the first element of a chunk; the callers round it down to a chunk boundary.
  unsigned mask = 0;
  hsize_t size = 0;
  address = HADDR_UNDEF;
  if (H5Dget_chunk_info_by_coord(dataset, offset, &mask, &address, &size) < 0) return false;
  // The size is compared as file_size - address, after address <= file_size, so the sum cannot
  // wrap. Filtered chunks vary in size, so only their range is checked.
  return address != HADDR_UNDEF && size != 0 && address <= c.file_size && size <= c.file_size - address &&
         (c.filtered || size == c.chunk_bytes);
}

// True when every chunk holding part of the block of DATASET at START of
// COUNT elements is stored, within the file and, when the chunks are stored
// as they are, of its full size.
bool chunks_within_file(const Chunking& c, hid_t dataset, const hsize_t* start, const hsize_t* count) {
  // An unknown layout refuses the read; a dataset without chunks needs no check here.
  if (!c.known) return false;
  if (c.chunk.empty()) return true;
  const std::size_t rank = c.chunk.size();
  hsize_t first[H5S_MAX_RANK], last[H5S_MAX_RANK], at[H5S_MAX_RANK];
  for (std::size_t d = 0; d < rank; ++d) {
    // An empty block touches no chunk.
    if (count[d] == 0) return true;
    // Example: chunks of 1 x 256 x 2048, START (5, 300, 0) and COUNT (1, 100, 2048) give first and
    // last chunk (5, 1, 0). The one chunk checked starts at element (5, 256, 0).
    first[d] = start[d] / c.chunk[d];
    last[d] = (start[d] + count[d] - 1) / c.chunk[d];
    at[d] = first[d];
  }
  for (;;) {
    hsize_t offset[H5S_MAX_RANK];
    for (std::size_t d = 0; d < rank; ++d) offset[d] = at[d] * c.chunk[d];
    haddr_t address = HADDR_UNDEF;
    if (!chunk_at(c, dataset, offset, address)) return false;
    // Steps through the chunk indices like an odometer. Dimensions already at their last chunk go
    // back to their first and carry into the one before; the walk ends when every dimension has
    // carried.
    std::size_t d = rank;
    while (d > 0 && at[d - 1] == last[d - 1]) at[d - 1] = first[d - 1], --d;
    if (d == 0) return true;
    ++at[d - 1];
  }
}

// The library converts numbers bit by bit as their type describes them; a
// damaged description (bits beyond the element) makes it read past the data.
// Integers and reals of 1 to 8 bytes whose bit fields lie within them.
bool sound_number_type(hid_t type, H5T_class_t type_class) {
  // Only whole sizes of 1, 2, 4 or 8 bytes are accepted.
  const std::size_t size = H5Tget_size(type);
  if (size != 1 && size != 2 && size != 4 && size != 8) return false;
  const std::size_t bits = 8 * size;
  const std::size_t precision = H5Tget_precision(type);
  const int offset = H5Tget_offset(type);
  // Example: a 4-byte real of precision 32 at offset 0 fills its 32 bits exactly and passes;
  // precision 40 would not.
  if (precision == 0 || offset < 0 || precision + std::size_t(offset) > bits) return false;
  if (type_class == H5T_INTEGER) return true;
  std::size_t sign = 0, exponent_at = 0, exponent_bits = 0, mantissa_at = 0, mantissa_bits = 0;
  if (H5Tget_fields(type, &sign, &exponent_at, &exponent_bits, &mantissa_at, &mantissa_bits) < 0) return false;
  // Sign, exponent and mantissa must each lie within the precision, with exponent and mantissa of
  // at least one bit.
  return sign < precision && exponent_bits > 0 && exponent_at + exponent_bits <= precision && mantissa_bits > 0 &&
         mantissa_at + mantissa_bits <= precision && exponent_bits < 8 * sizeof(std::size_t);
}

// A dataset of rank RANK whose elements are integers or reals; its sizes in
// DIMS.
bool open_numeric(const OpenFile& file, const std::string& path, int rank, std::int64_t cache_bytes,
                  Handle& dataset, std::vector<hsize_t>& dims, std::string& error) {
  // The order is existence, open, reopen with a chunk cache, element class and type, rank and
  // finally stored extent. DIMS is only filled once the rank matches.
  if (!path_exists(file.id.get(), path)) {
    error = "ERROR: " + where(file, path) + ": missing";
    return false;
  }
  dataset = Handle(H5Dopen2(file.id.get(), path.c_str(), H5P_DEFAULT), H5Dclose);
  if (!dataset.valid()) {
    error = "ERROR: " + where(file, path) + ": cannot be opened as a dataset";
    return false;
  }
  // Chunks stored as they are are read in part, only the rows asked for,
  // when they do not pass through the cache: no cache for them. Compressed
  // chunks are decompressed whole: a cache within the budget keeps them for
  // the next rows. The cache is set when a dataset is first opened (a
  // second open of an open dataset shares the first's): the handle that
  // looked at the layout is closed before the dataset is opened again.
  const Handle creation(H5Dget_create_plist(dataset.get()), H5Pclose);
  if (creation.valid() && H5Pget_layout(creation.get()) == H5D_CHUNKED) {
    const bool filtered = H5Pget_nfilters(creation.get()) > 0;
    Handle access(H5Pcreate(H5P_DATASET_ACCESS), H5Pclose);
    // Chunks stored as they are get a cache of zero bytes; filtered chunks get CACHE_BYTES. A w0
    // of 1.0 lets the library evict fully read chunks first.
    H5Pset_chunk_cache(access.get(), H5D_CHUNK_CACHE_NSLOTS_DEFAULT, filtered ? std::size_t(cache_bytes) : 0, 1.0);
    dataset = Handle();
    dataset = Handle(H5Dopen2(file.id.get(), path.c_str(), access.get()), H5Dclose);
    if (!dataset.valid()) {
      error = "ERROR: " + where(file, path) + ": cannot be opened as a dataset";
      return false;
    }
  }
  const Handle type(H5Dget_type(dataset.get()), H5Tclose);
  const H5T_class_t type_class = type.valid() ? H5Tget_class(type.get()) : H5T_NO_CLASS;
  if (type_class != H5T_INTEGER && type_class != H5T_FLOAT) {
    error = "ERROR: " + where(file, path) + ": its elements are not integers or reals";
    return false;
  }
  if (!sound_number_type(type.get(), type_class)) {
    error = "ERROR: " + where(file, path) + ": its element type is damaged or of an unsupported size";
    return false;
  }
  const Handle space(H5Dget_space(dataset.get()), H5Sclose);
  const int found = space.valid() ? H5Sget_simple_extent_ndims(space.get()) : -1;
  if (found != rank) {
    error = "ERROR: " + where(file, path) + ": rank " + std::to_string(found) + ", expected " + std::to_string(rank);
    return false;
  }
  dims.assign(std::size_t(rank), 0);
  // Only the current sizes are read; the maximum sizes are not asked for.
  H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr);
  return stored_within_file(file, path, dataset.get(), dims, error);
}

// More frames than this (a scan of days at a frame a second) are refused
// before anything is allocated for them.
constexpr hsize_t MOST_FRAMES = hsize_t{1} << 24;

// The whole of a one-dimensional dataset as doubles.
bool read_vector(const OpenFile& file, const std::string& path, std::vector<double>& values, std::string& error) {
  // Reads with no chunk cache, since the whole vector is read at once.
  Handle dataset;
  std::vector<hsize_t> dims;
  if (!open_numeric(file, path, 1, 0, dataset, dims, error)) return false;
  // The length is checked before any allocation, so a damaged size cannot ask for a huge vector.
  if (dims[0] > MOST_FRAMES) {
    error = "ERROR: " + where(file, path) + ": " + std::to_string(dims[0]) + " values, more than " +
            std::to_string(MOST_FRAMES) + " frames";
    return false;
  }
  try {
    values.assign(std::size_t(dims[0]), 0.0);
  } catch (const std::exception&) {
    error = "ERROR: " + where(file, path) + ": too long to be read";
    return false;
  }
  const hsize_t origin[1] = {0};
  // An empty dataset reads as an empty vector without touching the file. Otherwise every chunk of
  // the whole extent is checked first, because the library trusts chunk sizes.
  if (!values.empty() &&
      !chunks_within_file(chunking_of(file.id.get(), dataset.get(), 1), dataset.get(), origin, dims.data())) {
    error = "ERROR: " + where(file, path) + ": its stored data is missing, short or outside the file "
            "(truncated or damaged)";
    return false;
  }
  if (!values.empty() &&
      H5Dread(dataset.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0) {
    error = "ERROR: " + where(file, path) + ": cannot be read (truncated or damaged)";
    return false;
  }
  return true;
}

// The "units" attribute of PATH, in lower case; empty when there is none.
std::string units_of(const OpenFile& file, const std::string& path) {
  // An existence check that fails is handled like an absent attribute.
  if (H5Aexists_by_name(file.id.get(), path.c_str(), "units", H5P_DEFAULT) <= 0) return {};
  const Handle attribute(H5Aopen_by_name(file.id.get(), path.c_str(), "units", H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  if (!attribute.valid()) return {};
  const Handle type(H5Aget_type(attribute.get()), H5Tclose);
  if (!type.valid() || H5Tget_class(type.get()) != H5T_STRING) return {};
  std::string text;
  if (H5Tis_variable_str(type.get()) > 0) {
    // The library allocates a variable-length string itself, and it is released with
    // H5free_memory.
    const Handle memory(H5Tcopy(H5T_C_S1), H5Tclose);
    H5Tset_size(memory.get(), H5T_VARIABLE);
    char* value = nullptr;
    if (H5Aread(attribute.get(), memory.get(), &value) >= 0 && value != nullptr) {
      text = value;
      H5free_memory(value);
    }
  } else {
    const std::size_t size = H5Tget_size(type.get());
    // Fixed strings longer than 4096 bytes are ignored.
    if (size == 0 || size > 4096) return {};
    std::vector<char> buffer(size + 1, '\0');
    const Handle memory(H5Tcopy(H5T_C_S1), H5Tclose);
    // The memory type is one byte longer than the stored string, and the buffer starts zeroed, so
    // the text always ends in a terminator.
    H5Tset_size(memory.get(), size + 1);
    if (H5Aread(attribute.get(), memory.get(), buffer.data()) >= 0) text = buffer.data();
  }
  // Example: " Degrees " becomes " degrees". Only trailing spaces are trimmed, so leading ones
  // make the units unknown.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// The stored element types that are read as they are and converted here.
enum class Element { u8, i8, u16, i16, u32, i32, f32, f64, other };

// Bytes per stored element; OTHER has none.
std::size_t element_size(Element element) {
  switch (element) {
    case Element::u8: case Element::i8: return 1;
    case Element::u16: case Element::i16: return 2;
    case Element::u32: case Element::i32: case Element::f32: return 4;
    case Element::f64: return 8;
    case Element::other: return 0;
  }
  return 0;
}

// The element kind of DATASET and the library's native type that reads it
// unchanged.
Element element_of(hid_t dataset, hid_t& memory_type) {
  // Reals only match when their precision fills their size. Integers of 1, 2 or 4 bytes match,
  // anything not two's complement being read as unsigned; 8-byte integers are OTHER.
  const Handle type(H5Dget_type(dataset), H5Tclose);
  if (!type.valid()) return Element::other;
  const H5T_class_t type_class = H5Tget_class(type.get());
  const std::size_t size = H5Tget_size(type.get());
  if (type_class == H5T_FLOAT) {
    if (size == 4 && H5Tget_precision(type.get()) == 32) return memory_type = H5T_NATIVE_FLOAT, Element::f32;
    if (size == 8 && H5Tget_precision(type.get()) == 64) return memory_type = H5T_NATIVE_DOUBLE, Element::f64;
    return Element::other;
  }
  if (type_class != H5T_INTEGER) return Element::other;
  const bool is_signed = H5Tget_sign(type.get()) == H5T_SGN_2;
  switch (size) {
    // MEMORY_TYPE is set only when a kind other than OTHER is returned.
    case 1: return is_signed ? (memory_type = H5T_NATIVE_INT8, Element::i8) : (memory_type = H5T_NATIVE_UINT8, Element::u8);
    case 2: return is_signed ? (memory_type = H5T_NATIVE_INT16, Element::i16) : (memory_type = H5T_NATIVE_UINT16, Element::u16);
    case 4: return is_signed ? (memory_type = H5T_NATIVE_INT32, Element::i32) : (memory_type = H5T_NATIVE_UINT32, Element::u32);
    default: return Element::other;
  }
}

// Frames of one dataset: the frame of index i (within its kind) is FRAMES[i].
struct FrameSet {
  // The shared_ptr keeps the file, and the descriptor direct reads use, open as long as this set
  // holds it.
  std::shared_ptr<OpenFile> file;
  std::string path;
  Handle dataset;
  hsize_t rows = 0, columns = 0;
  // Maps the index within the kind to a frame of the dataset: 0, 1, 2... for DXchange, the frames
  // with the kind's key for NXtomo.
  std::vector<std::int64_t> frames;
  Element element = Element::other;
  // The native type that reads ELEMENT unchanged; only set when ELEMENT is not OTHER.
  hid_t memory_type = H5I_INVALID_HID;
  Chunking chunking;
  // Elements stored as they are, in this machine's byte order, contiguous
  // (at CONTIGUOUS) or in chunks without filters: read from the file
  // directly, without the library (whose calls one thread at a time makes).
  bool direct = false;
  // The file offset of contiguous data; undefined for chunked or compact data.
  haddr_t contiguous = HADDR_UNDEF;
};

// PATH and FILE are kept in SET even when opening fails, so later messages can name them.
bool open_frames(const std::shared_ptr<OpenFile>& file, const std::string& path, std::int64_t cache_bytes,
                 FrameSet& set, std::vector<hsize_t>& dims, std::string& error) {
  set.file = file;
  set.path = path;
  if (!open_numeric(*file, path, 3, cache_bytes, set.dataset, dims, error)) return false;
  if (dims[0] > MOST_FRAMES) {
    error = "ERROR: " + where(*file, path) + ": " + std::to_string(dims[0]) + " frames, more than " +
            std::to_string(MOST_FRAMES);
    return false;
  }
  set.rows = dims[1];
  set.columns = dims[2];
  set.element = element_of(set.dataset.get(), set.memory_type);
  set.chunking = chunking_of(file->id.get(), set.dataset.get(), 3);
  // Direct reads need the descriptor, a known element kind and a known layout.
  if (file->fd >= 0 && set.element != Element::other && set.chunking.known) {
    const Handle type(H5Dget_type(set.dataset.get()), H5Tclose);
    const Handle native(H5Tcopy(set.memory_type), H5Tclose);
    // The stored byte order must equal this machine's, since direct bytes are reinterpreted
    // without any swap.
    const bool same_order = type.valid() && native.valid() && H5Tget_order(type.get()) == H5Tget_order(native.get());
    if (!set.chunking.chunk.empty()) {
      set.direct = same_order && !set.chunking.filtered;
    } else {
      const Handle creation(H5Dget_create_plist(set.dataset.get()), H5Pclose);
      // Contiguous data never allocated has no offset: it stays with the library, which reads fill
      // values. Compact data also stays with the library.
      set.contiguous = creation.valid() && H5Pget_layout(creation.get()) == H5D_CONTIGUOUS
                           ? H5Dget_offset(set.dataset.get())
                           : HADDR_UNDEF;
      set.direct = same_order && set.contiguous != HADDR_UNDEF;
    }
  }
  return true;
}

// Flats and darks must have the projections' rows and columns; the message gives columns x rows.
bool same_shape(const FrameSet& set, const FrameSet& projections, std::string& error) {
  if (set.rows == projections.rows && set.columns == projections.columns) return true;
  error = "ERROR: " + where(*set.file, set.path) + ": frames of " + std::to_string(set.columns) + " x " +
          std::to_string(set.rows) + " pixels, the projections (" + where(*projections.file, projections.path) +
          ") of " + std::to_string(projections.columns) + " x " + std::to_string(projections.rows);
  return false;
}

// Frame i of the kind is frame i of its dataset.
void identity(FrameSet& set, hsize_t count) {
  set.frames.resize(std::size_t(count));
  for (std::size_t i = 0; i < set.frames.size(); ++i) set.frames[i] = std::int64_t(i);
}

// DXchange keeps projections, flats, darks and angles in datasets of their own; NXtomo keeps every
// frame in one dataset and tells them apart by image_key.
constexpr const char* DX_DATA = "/exchange/data";
constexpr const char* DX_FLATS = "/exchange/data_white";
constexpr const char* DX_DARKS = "/exchange/data_dark";
constexpr const char* DX_THETA = "/exchange/theta";
constexpr const char* NX_DATA = "/entry/instrument/detector/data";
constexpr const char* NX_KEY = "/entry/instrument/detector/image_key";
constexpr const char* NX_ANGLE = "/entry/sample/rotation_angle";

// The three FrameSets are filled by zef_open_hdf5 together with the base fields: counts, angles,
// positions and flat groups.
class Hdf5Source final : public ProjectionSource {
 public:
  FrameSet projections, flats, darks;

 private:
  // The scratch holds HEIGHT packed rows of WIDTH elements, and OUT gets rows STRIDE apart.
  // Example: width 3, stride 5, element (x 1, y 1) goes from in[4] to out[6].
  template <typename T>
  void convert_from(std::size_t width, std::size_t height, std::span<float> out, std::size_t stride) const {
    const T* in = reinterpret_cast<const T*>(scratch().data());
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < width; ++x) out[y * stride + x] = static_cast<float>(in[y * width + x]);
  }
  void convert(Element element, std::size_t width, std::size_t height, std::span<float> out, std::size_t stride) const {
    switch (element) {
      case Element::u8: return convert_from<std::uint8_t>(width, height, out, stride);
      case Element::i8: return convert_from<std::int8_t>(width, height, out, stride);
      case Element::u16: return convert_from<std::uint16_t>(width, height, out, stride);
      case Element::i16: return convert_from<std::int16_t>(width, height, out, stride);
      case Element::u32: return convert_from<std::uint32_t>(width, height, out, stride);
      case Element::i32: return convert_from<std::int32_t>(width, height, out, stride);
      case Element::f32: return convert_from<float>(width, height, out, stride);
      case Element::f64: return convert_from<double>(width, height, out, stride);
      // Both read paths only call this with a kind other than OTHER.
      case Element::other: return;
    }
  }
  // Stored elements of one region, aligned for every element kind; one for
  // each thread that reads.
  struct Scratch {
    // Doubles give the buffer an alignment that suits every element kind.
    std::vector<double> words;
    // Rounds up to whole words: 10 bytes take 2 doubles.
    void resize(std::size_t bytes) { words.resize((bytes + sizeof(double) - 1) / sizeof(double)); }
    const void* data() const { return words.data(); }
    void* data() { return words.data(); }
  };
  static Scratch& scratch() {
    // Each thread has its own buffer, so concurrent reads never share it. Its content is only
    // valid until the same thread's next read.
    thread_local Scratch buffer;
    return buffer;
  }

  // BYTES from AT of the file into TO; false when the file ends first or
  // cannot be read.
  static bool read_bytes(int fd, unsigned char* to, std::size_t bytes, std::uint64_t at) {
    while (bytes > 0) {
      // pread leaves the descriptor's position alone, so threads can read through the one
      // descriptor at once.
      const ssize_t got = ::pread(fd, to, bytes, static_cast<off_t>(at));
      // An interrupted read is retried; a short read continues from where it stopped; end of file
      // gives false.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      to += got;
      bytes -= std::size_t(got);
      at += std::uint64_t(got);
    }
    return true;
  }
  // The stored elements of the block at START (frame, row, column) of
  // WIDTH x HEIGHT into the scratch buffer, read from the file directly;
  // false with WHY when a chunk is not stored whole or the file ends.
  static bool read_direct(const FrameSet& set, const hsize_t* start, std::size_t width, std::size_t height,
                          std::string& why) {
    // Contiguous data relies on the extent checked when it was opened; chunked data checks each
    // chunk with chunk_at before reading it.
    const std::size_t e = element_size(set.element);
    auto* to = static_cast<unsigned char*>(scratch().data());
    const int fd = set.file->fd;
    if (set.chunking.chunk.empty()) {
      // Whole rows follow one another: one read.
      const bool whole_rows = width == set.columns;
      // With whole rows the loop runs once and reads every row; otherwise each row is a read of
      // its own.
      for (std::size_t y = 0; y < height; y += whole_rows ? height : 1) {
        // The row-major element index of (frame, row, column). Example with 2048 x 2048 frames and
        // START (3, 10, 0): (3 * 2048 + 10) * 2048.
        const std::uint64_t element = (start[0] * set.rows + start[1] + y) * set.columns + start[2];
        if (!read_bytes(fd, to + y * width * e, (whole_rows ? height : 1) * width * e, set.contiguous + element * e)) {
          why = "truncated or damaged";
          return false;
        }
      }
      return true;
    }
    const std::vector<hsize_t>& c = set.chunking.chunk;
    const hsize_t frame = start[0];
    // Walks the chunk rows and columns the block overlaps within the one frame. The chunk's first
    // frame is the frame rounded down to a multiple of c[0].
    for (hsize_t cy = start[1] / c[1]; cy <= (start[1] + height - 1) / c[1]; ++cy)
      for (hsize_t cx = start[2] / c[2]; cx <= (start[2] + width - 1) / c[2]; ++cx) {
        const hsize_t origin[3] = {frame / c[0] * c[0], cy * c[1], cx * c[2]};
        haddr_t address = HADDR_UNDEF;
        if (!chunk_at(set.chunking, set.dataset.get(), origin, address)) {
          why = "not stored whole in the file (truncated, damaged or incomplete)";
          return false;
        }
        // The overlap of this chunk with the block, as half-open ranges of rows and columns.
        const hsize_t y_from = std::max<hsize_t>(start[1], origin[1]);
        const hsize_t y_to = std::min<hsize_t>(start[1] + height, origin[1] + c[1]);
        const hsize_t x_from = std::max<hsize_t>(start[2], origin[2]);
        const hsize_t x_to = std::min<hsize_t>(start[2] + width, origin[2] + c[2]);
        // Rows as wide as the chunk and the block follow one another in
        // both: one read.
        const hsize_t rows = x_to - x_from == c[2] && c[2] == width ? y_to - y_from : 1;
        for (hsize_t y = y_from; y < y_to; y += rows) {
          // Row-major byte offset within the chunk. Example: chunks of 4 x 256 x 256, 2-byte
          // elements, frame 6, row 300 and column 0 give ((2 * 256 + 44) * 256 + 0) * 2 = 284,672.
          const std::uint64_t within = (((frame - origin[0]) * c[1] + (y - origin[1])) * c[2] + (x_from - origin[2])) * e;
          if (!read_bytes(fd, to + ((y - start[1]) * width + (x_from - start[2])) * e, rows * (x_to - x_from) * e,
                          address + within)) {
            why = "truncated or damaged";
            return false;
          }
        }
      }
    return true;
  }

 public:

  // INDEX is 0-based within KIND and is reported 1-based. The region is 1-based and inclusive, and
  // rows are written STRIDE floats apart into OUT.
  bool read(FrameKind kind, std::int64_t index, const FrameRegion& region, std::span<float> out,
            std::size_t stride, std::string& error) override {
    FrameSet& set = kind == FrameKind::projection ? projections : kind == FrameKind::flat ? flats : darks;
    const char* what = kind == FrameKind::projection ? "projection " : kind == FrameKind::flat ? "flat " : "dark ";
    const std::string failure = "ERROR: Problem reading " + std::string(what) + std::to_string(index + 1) +
                                " from " + (set.file ? where(*set.file, set.path) : std::string("the scan"));
    if (!set.file || !set.dataset.valid()) {
      error = failure + ": the scan has no such frames";
      return false;
    }
    if (index < 0 || std::size_t(index) >= set.frames.size() || region.x_first < 1 || region.y_first < 1 ||
        hsize_t(region.x_last) > set.columns || hsize_t(region.y_last) > set.rows || region.width() < 1 ||
        region.height() < 1 || std::size_t(region.width()) > stride ||
        out.size() < (std::size_t(region.height()) - 1) * stride + std::size_t(region.width())) {
      error = failure + ": region outside the frame";
      return false;
    }
    const Handle file_space(H5Dget_space(set.dataset.get()), H5Sclose);
    // Maps INDEX to its dataset frame and makes the region 0-based.
    const hsize_t start[3] = {hsize_t(set.frames[std::size_t(index)]), hsize_t(region.y_first - 1),
                              hsize_t(region.x_first - 1)};
    const hsize_t count[3] = {1, hsize_t(region.height()), hsize_t(region.width())};
    const std::size_t width = std::size_t(region.width());
    const std::size_t height = std::size_t(region.height());
    // Direct reads bypass the library entirely, so neither the file space nor the chunk check
    // below is used.
    if (set.direct) {
      try {
        scratch().resize(width * height * element_size(set.element));
      } catch (const std::exception&) {
        error = failure + ": not enough memory";
        return false;
      }
      std::string why;
      if (!read_direct(set, start, width, height, why)) {
        error = failure + ": " + why;
        return false;
      }
      convert(set.element, width, height, out, stride);
      return true;
    }
    // The library trusts chunk sizes, so every chunk the block touches is checked before H5Dread.
    if (!chunks_within_file(set.chunking, set.dataset.get(), start, count)) {
      error = failure + ": not stored whole in the file (truncated, damaged or incomplete)";
      return false;
    }
    bool ok = file_space.valid() &&
              H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0;
    if (ok && set.element != Element::other) {
      // The stored elements as they are, converted here: faster than the
      // library's conversion into a strided buffer.
      const Handle memory_space(H5Screate_simple(3, count, nullptr), H5Sclose);
      try {
        scratch().resize(width * height * element_size(set.element));
      } catch (const std::exception&) {
        ok = false;
      }
      ok = ok && memory_space.valid() &&
           H5Dread(set.dataset.get(), set.memory_type, memory_space.get(), file_space.get(), H5P_DEFAULT,
                   scratch().data()) >= 0;
      if (ok) convert(set.element, width, height, out, stride);
    } else if (ok) {
      // Types the library must convert: OUT is seen as HEIGHT rows of STRIDE floats. count + 1
      // selects {height, width} in it, the same number of elements as the 1 x height x width file
      // selection.
      const hsize_t memory_dims[2] = {hsize_t(height), hsize_t(stride)};
      const hsize_t memory_start[2] = {0, 0};
      const Handle memory_space(H5Screate_simple(2, memory_dims, nullptr), H5Sclose);
      ok = memory_space.valid() &&
           H5Sselect_hyperslab(memory_space.get(), H5S_SELECT_SET, memory_start, nullptr, count + 1, nullptr) >= 0 &&
           H5Dread(set.dataset.get(), H5T_NATIVE_FLOAT, memory_space.get(), file_space.get(), H5P_DEFAULT,
                   out.data()) >= 0;
    }
    if (!ok) {
      error = failure + " (truncated or damaged)";
      return false;
    }
    return true;
  }
};

// An absent dataset is not an error: the angles stay unset. With SELECT, only the angles of the
// listed frames are kept.
bool use_angles(Hdf5Source& source, const OpenFile& file, const std::string& path,
                const std::vector<std::int64_t>* select, std::string& error) {
  if (!path_exists(file.id.get(), path)) return true;
  std::vector<double> values;
  if (!read_vector(file, path, values, error)) return false;
  // NXtomo angles, one per frame of the data set, are compared after selection; DXchange angles
  // must match num_projections, which is set before this call.
  const std::size_t expected = select != nullptr ? source.projections.frames.size() : std::size_t(source.num_projections);
  if (select != nullptr) {
    // One angle per frame of the data set; those of the projections are used.
    std::vector<double> chosen;
    // Example: keys [1, 2, 0, 0, 0, 1] give projection frames 2, 3 and 4, so values[2] to
    // values[4] are kept.
    for (std::int64_t frame : *select) {
      if (std::size_t(frame) >= values.size()) {
        error = "ERROR: " + where(file, path) + ": " + std::to_string(values.size()) +
                " angles for a data set with more frames";
        return false;
      }
      chosen.push_back(values[std::size_t(frame)]);
    }
    values = std::move(chosen);
  }
  if (values.size() != expected) {
    error = "ERROR: " + where(file, path) + ": " + std::to_string(values.size()) + " angles for " +
            std::to_string(expected) + " projections";
    return false;
  }
  const std::string units = units_of(file, path);
  // No units means degrees, which are turned into radians.
  double factor = std::numbers::pi / 180.0;
  if (units == "rad" || units == "radian" || units == "radians") {
    factor = 1.0;
  } else if (!units.empty() && units != "deg" && units != "degree" && units != "degrees") {
    error = "ERROR: " + where(file, path) + ": units \"" + units + "\" are neither degrees nor radians";
    return false;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) {
      error = "ERROR: " + where(file, path) + ": angle " + std::to_string(i + 1) + " is not finite";
      return false;
    }
    values[i] *= factor;
  }
  source.angles = std::move(values);
  return true;
}

// The frames of KEY VALUE in an NXtomo file, checked against the data set.
bool nxtomo_keys(const OpenFile& file, hsize_t frames, std::vector<double>& keys, std::string& error) {
  if (!read_vector(file, NX_KEY, keys, error)) return false;
  if (keys.size() != frames) {
    error = "ERROR: " + where(file, NX_KEY) + ": " + std::to_string(keys.size()) + " keys for " +
            std::to_string(frames) + " frames of " + NX_DATA;
    return false;
  }
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (!(keys[i] == 0.0 || keys[i] == 1.0 || keys[i] == 2.0 || keys[i] == 3.0)) {
      error = "ERROR: " + where(file, NX_KEY) + ": key of frame " + std::to_string(i + 1) +
              " is not 0, 1, 2 or 3";
      return false;
    }
  return true;
}

// The indices, ascending, of the frames whose key equals KEY.
std::vector<std::int64_t> frames_of(const std::vector<double>& keys, double key) {
  std::vector<std::int64_t> frames;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) frames.push_back(std::int64_t(i));
  return frames;
}

// Flats or darks from a file of their own, in the same layout.
bool separate_frames(const std::string& name, bool dxchange, const char* dx_path, double key,
                     std::int64_t cache_bytes, FrameSet& set, std::string& error) {
  const std::shared_ptr<OpenFile> file = open_file(name, error);
  if (!file) return false;
  std::vector<hsize_t> dims;
  if (!open_frames(file, dxchange ? dx_path : NX_DATA, cache_bytes, set, dims, error)) return false;
  if (dxchange) {
    identity(set, dims[0]);
    return true;
  }
  std::vector<double> keys;
  if (!nxtomo_keys(*file, dims[0], keys, error)) return false;
  set.frames = frames_of(keys, key);
  return true;
}

}  // namespace

// Only checks the signature; nothing is opened.
bool zef_is_hdf5_file(const std::string& name) {
  quiet_library();
  return regular_file(name) && H5Fis_hdf5(name.c_str()) > 0;
}

// Without a layout option, DXchange wins when both datasets are present. A given layout other than
// "DXCHANGE" is read as NXtomo.
std::unique_ptr<ProjectionSource> zef_open_hdf5(const Hdf5InputOptions& options, std::string& error) {
  const std::shared_ptr<OpenFile> file = open_file(options.file, error);
  if (!file) return nullptr;
  std::string layout = options.layout;
  if (layout.empty()) {
    if (path_exists(file->id.get(), DX_DATA)) {
      layout = "DXCHANGE";
    } else if (path_exists(file->id.get(), NX_DATA)) {
      layout = "NXTOMO";
    } else {
      error = "ERROR: " + file->name + ": neither dataset " + DX_DATA + " (DXchange) nor " + NX_DATA +
              " (NXtomo) is present";
      return nullptr;
    }
  }
  const bool dxchange = layout == "DXCHANGE";
  auto source = std::make_unique<Hdf5Source>();
  source->layout = dxchange ? "DXchange" : "NXtomo";
  std::vector<hsize_t> dims;
  if (!open_frames(file, dxchange ? DX_DATA : NX_DATA, options.cache_bytes, source->projections, dims, error))
    return nullptr;
  const hsize_t frames = dims[0];
  // Rows and columns must lie in 1 to INT32_MAX, because the image sizes are stored as 32-bit
  // integers.
  if (dims[1] > hsize_t(INT32_MAX) || dims[2] > hsize_t(INT32_MAX) || dims[1] < 1 || dims[2] < 1) {
    error = "ERROR: " + where(*file, source->projections.path) + ": frames of " + std::to_string(dims[2]) + " x " +
            std::to_string(dims[1]) + " pixels cannot be reconstructed";
    return nullptr;
  }
  // num_image_1 counts columns and num_image_2 counts rows.
  source->num_image_1 = std::int32_t(dims[2]);
  source->num_image_2 = std::int32_t(dims[1]);

  if (dxchange) {
    identity(source->projections, frames);
    source->num_projections = std::int64_t(frames);
    if (!options.flats_file.empty()) {
      if (!separate_frames(options.flats_file, true, DX_FLATS, 1.0, options.cache_bytes, source->flats, error))
        return nullptr;
    } else if (path_exists(file->id.get(), DX_FLATS)) {
      if (!open_frames(file, DX_FLATS, options.cache_bytes, source->flats, dims, error)) return nullptr;
      identity(source->flats, dims[0]);
    }
    if (!options.darks_file.empty()) {
      if (!separate_frames(options.darks_file, true, DX_DARKS, 2.0, options.cache_bytes, source->darks, error))
        return nullptr;
    } else if (path_exists(file->id.get(), DX_DARKS)) {
      if (!open_frames(file, DX_DARKS, options.cache_bytes, source->darks, dims, error)) return nullptr;
      identity(source->darks, dims[0]);
    }
    if (!use_angles(*source, *file, DX_THETA, nullptr, error)) return nullptr;
    // DXchange projections sit at positions 0, 1, 2... and all flats form one group at 0.0.
    for (std::int64_t i = 0; i < source->num_projections; ++i) source->projection_positions.push_back(double(i));
    if (!source->flats.frames.empty()) {
      source->flat_groups.push_back({0.0, {}});
      for (std::size_t i = 0; i < source->flats.frames.size(); ++i) source->flat_groups[0].flats.push_back(std::int64_t(i));
    }
  } else {
    std::vector<double> keys;
    if (!nxtomo_keys(*file, frames, keys, error)) return nullptr;
    source->projections.frames = frames_of(keys, 0.0);
    source->num_projections = std::int64_t(source->projections.frames.size());
    // NXtomo positions are the projections' frame numbers within the whole data set.
    for (std::int64_t frame : source->projections.frames) source->projection_positions.push_back(double(frame));
    if (!options.flats_file.empty()) {
      if (!separate_frames(options.flats_file, false, nullptr, 1.0, options.cache_bytes, source->flats, error))
        return nullptr;
      if (!source->flats.frames.empty()) {
        source->flat_groups.push_back({0.0, {}});
        for (std::size_t i = 0; i < source->flats.frames.size(); ++i)
          source->flat_groups[0].flats.push_back(std::int64_t(i));
      }
    } else {
      // Flats come from the same dataset as the projections, opened again as a set of its own.
      open_frames(file, NX_DATA, options.cache_bytes, source->flats, dims, error);
      source->flats.frames = frames_of(keys, 1.0);
      // Flats with no projection between them form one group, placed at the
      // mean of their frame numbers.
      std::int64_t last_frame = -1;
      for (std::size_t i = 0; i < source->flats.frames.size(); ++i) {
        const std::int64_t frame = source->flats.frames[i];
        // Example: keys [1, 1, 0, 0, 1, 1] give flats at frames 0, 1, 4 and 5. Frames 2 and 3 are
        // projections, so there are two groups, at (0 + 1) / 2 = 0.5 and (4 + 5) / 2 = 4.5. Darks
        // between flats do not split a group.
        bool projection_between = source->flat_groups.empty();
        for (std::int64_t f = last_frame + 1; f < frame && !projection_between; ++f)
          projection_between = keys[std::size_t(f)] == 0.0;
        if (projection_between) source->flat_groups.push_back({0.0, {}});
        source->flat_groups.back().flats.push_back(std::int64_t(i));
        source->flat_groups.back().position += double(frame);
        last_frame = frame;
      }
      // Every group was created with a flat in it, so no division is by zero.
      for (ProjectionSource::FlatGroup& group : source->flat_groups) group.position /= double(group.flats.size());
    }
    if (!options.darks_file.empty()) {
      if (!separate_frames(options.darks_file, false, nullptr, 2.0, options.cache_bytes, source->darks, error))
        return nullptr;
    } else {
      open_frames(file, NX_DATA, options.cache_bytes, source->darks, dims, error);
      source->darks.frames = frames_of(keys, 2.0);
    }
    if (!use_angles(*source, *file, NX_ANGLE, &source->projections.frames, error)) return nullptr;
  }
  // Also refuses NXtomo data with no frame of key 0.
  if (source->num_projections < 1) {
    error = "ERROR: " + where(*file, source->projections.path) + ": no projection";
    return nullptr;
  }
  // Shapes are only compared for kinds that have frames.
  if (!source->flats.frames.empty() && !same_shape(source->flats, source->projections, error)) return nullptr;
  if (!source->darks.frames.empty() && !same_shape(source->darks, source->projections, error)) return nullptr;
  // The counts come last, from the frame lists the read calls check indices against.
  source->num_flats = std::int64_t(source->flats.frames.size());
  source->num_darks = std::int64_t(source->darks.frames.size());
  return source;
}

}  // namespace zef
