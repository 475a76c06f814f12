// The outputs of a run against its inputs and against the room on the disc.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/checks.hpp"
#include "formats/tiff/tiff_reader.hpp"
#include "formats/tiff/tiff_volume.hpp"
#include "io/messages.hpp"
#include "io/outputs.hpp"
#include "io/platform.hpp"
#include "recon/sinograms.hpp"

namespace zef {
namespace {

namespace fs = std::filesystem;

// Two names are the same file when they lead to the same device and inode,
// whatever links or "./" lie on the way. A name that does not exist yet
// cannot be an input that the run reads.
using FileKey = std::pair<dev_t, ino_t>;

std::optional<FileKey> file_key(const std::string& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return std::nullopt;
  return FileKey{info.st_dev, info.st_ino};
}

struct KeyHash {
  std::size_t operator()(const FileKey& key) const {
    return std::hash<std::uint64_t>()(std::uint64_t(key.first) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(key.second));
  }
};

// The run's inputs, each with the words that name it in a message.
class Inputs {
 public:
  void add(const std::string& name, const std::string& what) {
    if (name.empty()) return;
    if (what != "the parameter file") names_.push_back(name);
    if (const std::optional<FileKey> key = file_key(name)) inputs_.emplace(*key, what + " " + name);
  }
  // The input that NAME would overwrite, or nothing.
  std::optional<std::string> find(const std::string& name) const {
    const std::optional<FileKey> key = file_key(name);
    if (!key) return std::nullopt;
    const auto it = inputs_.find(*key);
    return it == inputs_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // An input among the files of the folder FOLDER, or nothing.
  std::optional<std::string> find_inside(const std::string& folder) const {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec))
      if (std::optional<std::string> input = find(entry->path().string())) return input;
    return std::nullopt;
  }
  // The names of the images and scan files read, in the order added.
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
  std::unordered_map<FileKey, std::string, KeyHash> inputs_;
};

std::string numbered(std::string_view prefix, std::int64_t number, bool fixed_length, int length,
                     std::string_view postfix, Status& status) {
  if (number < INT32_MIN || number > INT32_MAX) return {};
  int return_status = 0;
  std::string name;
  IO_FILENAME(prefix, static_cast<int>(number), fixed_length, length, postfix, return_status, name, status);
  return return_status == 0 ? name : std::string();
}

Inputs gather_inputs(const ZEF_PARAMETERS& p, std::string_view parameter_file, std::int64_t num_projections,
                     Status& status) {
  Inputs inputs;
  inputs.add(std::string(parameter_file), "the parameter file");
  if (!p.INPUT_FILE.empty()) {
    inputs.add(p.INPUT_FILE, "the input file");
    inputs.add(p.INPUT_FLATS_FILE, "the flats file");
    inputs.add(p.INPUT_DARKS_FILE, "the darks file");
    return inputs;
  }
  for (std::int64_t j = 0; j < num_projections; ++j)
    inputs.add(numbered(p.FILE_PREFIX, p.NUM_FIRST_IMAGE + j * std::int64_t{p.FILE_INTERVAL},
                        !p.NUMBER_LENGTH_VARIES, p.LENGTH_OF_NUMERICAL_PART, p.FILE_POSTFIX, status),
               "the projection file");
  if (p.SUBTRACT_BACKGROUND) inputs.add(p.BACKGROUND_FILE, "the background file");
  if (p.CORRECT_FLATFIELD && !p.FLATFIELD_CHANGING) inputs.add(p.FLATFIELD_FILE, "the flat-field file");
  if (p.CORRECT_FLATFIELD && p.FLATFIELD_CHANGING && p.FF_FILE_INTERVAL > 0) {
    // The files that sinogram creation reads: the first, the one an interval
    // later, then one more every interval, never beyond the last.
    const auto flat = [&](std::int64_t number) {
      inputs.add(numbered(p.FF_PREFIX, number, !p.FF_NUMBER_LENGTH_VARIES, p.FF_LENGTH_OF_NUMERICAL_PART,
                          p.FF_POSTFIX, status),
                 "the flat-field file");
    };
    const std::int64_t first = p.FF_NUM_FIRST_IMAGE;
    flat(first);
    flat(first + p.FF_FILE_INTERVAL);
    const std::int64_t moves = num_projections / p.FF_FILE_INTERVAL + 1;
    for (std::int64_t k = 2; k <= moves; ++k)
      flat(std::min<std::int64_t>(first + k * p.FF_FILE_INTERVAL, p.FF_NUM_LAST_IMAGE));
  }
  return inputs;
}

std::string mib(double bytes) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f MiB", bytes / 1048576.0);
  return text;
}

// Where NAME lies: its absolute path with links and "." resolved as far as
// it exists.
fs::path place(const std::string& name) {
  std::error_code ec;
  const fs::path path = fs::weakly_canonical(fs::absolute(name, ec), ec);
  return ec ? fs::path(name) : path;
}

// The folder a file is written into, for its file system's free space.
std::string folder_of(const std::string& file_name) {
  const fs::path folder = fs::path(file_name).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

}  // namespace

void zef_check_outputs(const ZEF_PARAMETERS& p, std::string_view parameter_file, std::string_view postscript_file,
                       std::string_view png_folder, int& return_status, Status& status) {
  if (!st_enter(status, "Subroutine ZEF_CHECK_OUTPUTS V0.1")) return;
  const auto refuse = [&](const std::string& line) {
    IO_WRITE("ERROR: " + line, status);
    return_status = 1;
  };

  const std::int64_t num_projections =
      (std::int64_t{p.NUM_LAST_IMAGE} - p.NUM_FIRST_IMAGE + p.FILE_INTERVAL) / p.FILE_INTERVAL;
  const std::int64_t num_bins = p.ROTATION_VERTICAL ? p.NUM_IMAGE_1 : p.NUM_IMAGE_2;
  const std::int64_t first_slice = p.ROTATION_VERTICAL ? p.START_VOXEL_3 : p.START_VOXEL_1;
  const std::int64_t last_slice = p.ROTATION_VERTICAL ? p.END_VOXEL_3 : p.END_VOXEL_1;
  const std::int64_t num_columns =
      p.ROTATION_VERTICAL ? std::int64_t{p.END_VOXEL_1} - p.START_VOXEL_1 + 1 : std::int64_t{p.END_VOXEL_3} - p.START_VOXEL_3 + 1;
  const std::int64_t num_rows = std::int64_t{p.END_VOXEL_2} - p.START_VOXEL_2 + 1;
  const std::int64_t num_slices = last_slice - first_slice + 1;

  // Every file the run writes, with the keyword that makes it.
  struct Written {
    std::string keyword;  // "OUTPUT_FILE = vol.raw"
    std::string what;     // "" for the file named by the keyword, else "its info file vol.raw.info"
    OutputFile file;
    double bytes;
  };
  std::vector<Written> written;
  // "OUTPUT_FILE = vol.raw", "the info file vol.raw.info of OUTPUT_FILE = vol.raw".
  const auto described = [](const Written& w) {
    std::string what = w.what.empty() ? w.keyword : w.what + " of " + w.keyword;
    if (what.starts_with("its ")) what.replace(0, 4, "the ");
    return what;
  };
  const bool tiff = p.OUTPUT_FORMAT == "TIFF";
  if (!p.TIFF_16BIT_RANGE.empty()) {
    if (!tiff) {
      refuse("TIFF_16BIT_RANGE = " + p.TIFF_16BIT_RANGE + " is given without OUTPUT_FORMAT = TIFF");
      return;
    }
    if (!zef_parse_tiff_range(p.TIFF_16BIT_RANGE)) {
      refuse("TIFF_16BIT_RANGE = " + p.TIFF_16BIT_RANGE + ": two numbers MIN MAX (cm^-1) with MIN < MAX are needed");
      return;
    }
  }
  if (p.OUTPUT_RECONSTRUCTION && tiff) {
    const std::string keyword = "OUTPUT_FILE = " + p.OUTPUT_FILE;
    const OutputFile folder = io_output_folder(p.OUTPUT_FILE);
    std::string folder_name = fs::path(p.OUTPUT_FILE).lexically_normal().filename().string();
    if (folder_name.empty()) folder_name = fs::path(folder.target).filename().string();
    if (!zef_tiff_folder_replaceable(folder.target, folder_name)) {
      refuse(keyword + ": " + folder.target + " holds other files than the slices " +
             zef_tiff_slice_name(folder_name, 1) + "... of an earlier run; it is not replaced");
      return;
    }
    const double voxels = double(num_columns) * double(num_rows) * double(num_slices);
    written.push_back({keyword, "", folder, voxels * (zef_parse_tiff_range(p.TIFF_16BIT_RANGE) ? 2.0 : 4.0)});
    const OutputFile records = zef_tiff_records(p.OUTPUT_FILE);
    written.push_back({keyword, "its temporary file " + records.write_name, records, voxels * 4.0});
    const std::string info_name = p.OUTPUT_FILE + ".info";
    written.push_back({keyword, "its info file " + info_name, io_output_file(info_name), 0.0});
  } else if (p.OUTPUT_RECONSTRUCTION) {
    const std::string keyword = "OUTPUT_FILE = " + p.OUTPUT_FILE;
    const OutputFile volume = io_output_file(p.OUTPUT_FILE);
    written.push_back({keyword, "", volume, double(num_columns) * double(num_rows) * double(num_slices) * 4.0});
    const std::string info_name = p.OUTPUT_FILE + ".info";
    written.push_back({keyword, "its info file " + info_name, io_output_file(info_name), 0.0});
    if (p.OUTPUT_FORMAT == "HDF5" && !volume.in_place) {
      // The raw records and the HDF5 file made from them are on the disc together.
      const std::string h5 = volume.target + ".h5" + std::string(IO_PARTIAL_SUFFIX);
      written.push_back({keyword, "its temporary file " + h5, io_output_file(h5), written.front().bytes});
    }
    if (p.OUTPUT_FORMAT == "RAW") {
      const std::string header = p.OUTPUT_FILE + ".mhd";
      written.push_back({keyword, "its MetaImage header " + header, io_output_file(header), 0.0});
    }
  }
  if (p.OUTPUT_SINOGRAMS)
    for (std::int64_t slice = first_slice; slice <= last_slice; ++slice) {
      const std::string name = zef_sinogram_file_name(static_cast<std::int32_t>(slice));
      written.push_back({"OUTPUT_SINOGRAMS = YES", "the sinogram file " + name, io_output_file(name),
                         double(num_bins) * double(num_projections) * 4.0});
    }

  // Two outputs of the run must not be one file: the later would replace
  // the earlier.
  {
    std::map<fs::path, const Written*> places;
    for (const Written& w : written) {
      // By the name each is written under: a temporary file of an output
      // (the raw records of a TIFF folder) shares its output's target.
      const auto [it, added] = places.try_emplace(place(w.file.in_place ? w.file.target : w.file.write_name), &w);
      if (added) continue;
      refuse(w.keyword + ": " + (w.what.empty() ? std::string() : w.what + " is ") + "the same file as " +
             described(*it->second) + "; an output must not overwrite another output");
      return;
    }
  }

  if (!postscript_file.empty()) {
    // The pictures must not take the place of another output of the run.
    const OutputFile pictures = io_output_file(postscript_file);
    for (const Written& w : written)
      if (place(w.file.target) == place(pictures.target)) {
        refuse("-PS " + std::string(postscript_file) + ": the same file as " + described(w) +
               "; pictures must not overwrite an output");
        return;
      }
    written.push_back({"-PS " + std::string(postscript_file), "", pictures, 0.0});
  }

  const Inputs inputs = gather_inputs(p, parameter_file, num_projections, status);

  if (!png_folder.empty()) {
    // Every page the run can write into the folder: the sinogram of each
    // pass (never more passes than slices) and each slice, under their own
    // names and the temporary names they are written under.
    const std::string folder(png_folder);
    const fs::path folder_place = place(folder);
    std::vector<std::string> pages;
    char name[48];
    for (std::int64_t pass = 1; pass <= num_slices; ++pass) {
      std::snprintf(name, sizeof name, "sinogram_pass_%02lld.png", static_cast<long long>(pass));
      pages.emplace_back(name);
    }
    for (std::int64_t slice = first_slice; slice <= last_slice; ++slice) {
      std::snprintf(name, sizeof name, "slice_%05lld.png", static_cast<long long>(slice));
      pages.emplace_back(name);
    }
    const std::size_t num_pages = pages.size();
    for (std::size_t i = 0; i < num_pages; ++i) pages.push_back("." + pages[i] + ".part");
    const std::string option = "-PNG " + folder;

    // A page named like an output, or that is a link leading to one.
    std::map<fs::path, const Written*> outputs;
    for (const Written& w : written) {
      outputs.try_emplace(place(w.file.target), &w);
      outputs.try_emplace(place(w.file.write_name), &w);
    }
    for (const std::string& page : pages) {
      const std::string path = (fs::path(folder) / page).string();
      const auto output = outputs.find(folder_place / page);
      const auto linked = output != outputs.end() ? output : outputs.find(place(io_output_file(path).target));
      if (linked != outputs.end()) {
        refuse(option + ": the page " + page + " is the same file as " + described(*linked->second) +
               "; pictures must not overwrite an output");
        return;
      }
      if (const std::optional<std::string> input = inputs.find(path)) {
        refuse(option + ": the page " + page + " is the same file as " + *input +
               "; pictures must not overwrite an input");
        return;
      }
    }
  }
  // TIFF images are checked before anything is read or written: a file that
  // cannot be read, is too small or holds samples of another kind.
  for (const std::string& name : inputs.names())
    if (zef_is_tiff_file(name))
      if (std::string error; !zef_check_tiff(name, 0, p.NUM_IMAGE_1, p.NUM_IMAGE_2, error)) {
        IO_WRITE(error, status);
        return_status = 1;
        return;
      }
  if (p.OUTPUT_RECONSTRUCTION && tiff) {
    // The earlier folder goes when the new one takes its place: nothing read
    // may lie inside it.
    const OutputFile folder = io_output_folder(p.OUTPUT_FILE);
    if (const std::optional<std::string> input = inputs.find_inside(folder.target)) {
      refuse("OUTPUT_FILE = " + p.OUTPUT_FILE + ": the folder holds " + *input +
             "; an output must not overwrite an input");
      return;
    }
  }
  for (const Written& w : written) {
    const std::string partial = (w.what.empty() ? "its" : "the") + std::string(" temporary file ") + w.file.write_name;
    const std::pair<std::string, std::string> names[] = {{w.file.name, w.what},
                                                         {w.file.write_name, w.file.in_place ? w.what : partial}};
    for (const auto& [name, what] : names)
      if (const std::optional<std::string> input = inputs.find(name)) {
        refuse(w.keyword + ": " + (what.empty() ? std::string() : what + " is ") + "the same file as " + *input +
               "; an output must not overwrite an input");
        return;
      }
  }

  // The free space of each file system written to. A file written in place
  // (a device) takes no room; the earlier files stay until the new ones are
  // complete, so they free nothing.
  std::map<dev_t, std::pair<std::string, double>> needs;
  for (const Written& w : written) {
    if (w.file.in_place || w.bytes <= 0.0) continue;
    const std::string folder = folder_of(w.file.write_name);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) continue;  // the open reports a missing folder
    auto [it, added] = needs.try_emplace(info.st_dev, folder, 0.0);
    it->second.second += w.bytes;
  }
  for (const auto& [device, need] : needs) {
    struct statvfs space {};
    if (::statvfs(need.first.c_str(), &space) != 0) continue;
    const double free_bytes = double(space.f_bavail) * double(space.f_frsize);
    if (need.second > free_bytes) {
      refuse("Not enough free space in " + need.first + ": the output needs " + mib(need.second) + ", " +
             mib(free_bytes) + " are free");
      return;
    }
  }
}

}  // namespace zef
