#include "io/outputs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace zef {
namespace {

namespace fs = std::filesystem;

constexpr int MAX_LINKS = 40;

struct Registry {
  std::vector<OutputFile> writing;
  std::vector<OutputFile> abandoned;
  std::vector<OutputFile> placed;  // complete, in their places
  int committed = 0;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

bool same_file(const OutputFile& a, const OutputFile& b) { return a.write_name == b.write_name; }

void forget(std::vector<OutputFile>& list, const OutputFile& file) {
  std::erase_if(list, [&](const OutputFile& f) { return same_file(f, file); });
}

// Puts the complete folder FOLDER in the place of TARGET (a folder or file
// of an earlier run, or nothing), which is removed only once FOLDER is in
// place. Returns 0 or the system's error code.
int replace_with_folder(const std::string& folder, const std::string& target) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) return std::rename(folder.c_str(), target.c_str()) == 0 ? 0 : errno;
  std::error_code ignored;
  // The two names swap in one step; the earlier output, now under the
  // temporary name, goes afterwards.
  if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    fs::remove_all(folder, ignored);
    return 0;
  }
  // A file system without the exchange: the earlier output is moved aside
  // first and put back when the new folder cannot take its place.
  const std::string aside = folder + ".old";
  fs::remove_all(aside, ignored);
  if (std::rename(target.c_str(), aside.c_str()) != 0) return errno;
  if (std::rename(folder.c_str(), target.c_str()) != 0) {
    const int error = errno;
    std::rename(aside.c_str(), target.c_str());
    return error;
  }
  fs::remove_all(aside, ignored);
  return 0;
}

}  // namespace

OutputFile io_output_file(std::string_view name) {
  OutputFile file;
  file.name = std::string(name);
  std::string path = file.name;
  struct stat info {};
  bool exists = ::lstat(path.c_str(), &info) == 0;
  for (int links = 0; exists && S_ISLNK(info.st_mode) && links < MAX_LINKS; ++links) {
    std::error_code error;
    const fs::path link = fs::read_symlink(path, error);
    if (error) break;
    // A relative link is relative to the folder that holds it.
    path = (link.is_absolute() ? link : fs::path(path).parent_path() / link).string();
    exists = ::lstat(path.c_str(), &info) == 0;
  }
  file.target = path;
  file.existed = exists;
  file.in_place = exists && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode);
  file.write_name = file.in_place ? path : path + std::string(IO_PARTIAL_SUFFIX);
  return file;
}

OutputFile io_output_folder(std::string_view name) {
  OutputFile folder = io_output_file(name);
  folder.in_place = false;
  folder.write_name = folder.target + std::string(IO_PARTIAL_SUFFIX);
  return folder;
}

void io_output_begin(const OutputFile& file) {
  Registry& r = registry();
  forget(r.writing, file);
  forget(r.abandoned, file);
  r.writing.push_back(file);
}

int io_output_commit(const OutputFile& file) {
  forget(registry().writing, file);
  if (file.in_place) {
    registry().placed.push_back(file);
    return 0;
  }
  // The new file keeps the permissions of the one it replaces.
  struct stat info {};
  if (::stat(file.write_name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    if (const int error = replace_with_folder(file.write_name, file.target); error != 0) return error;
    ++registry().committed;
    return 0;
  }
  // The new file keeps the permissions of the one it replaces.
  if (::stat(file.target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
    ::chmod(file.write_name.c_str(), info.st_mode & 07777);
  if (std::rename(file.write_name.c_str(), file.target.c_str()) != 0) return errno != 0 ? errno : EIO;
  ++registry().committed;
  registry().placed.push_back(file);
  return 0;
}

std::vector<std::string> io_output_placed_lines() {
  constexpr std::size_t MAX_LINES = 10;
  std::vector<std::string> lines;
  const std::vector<OutputFile>& placed = registry().placed;
  for (std::size_t i = 0; i < placed.size() && i < MAX_LINES; ++i) {
    const OutputFile& file = placed[i];
    lines.push_back("INFO: " + file.name +
                    (file.in_place    ? " was written in place, complete"
                     : file.existed ? " was replaced by its complete new file"
                                    : " was created complete"));
  }
  if (placed.size() > MAX_LINES)
    lines.push_back("INFO: " + std::to_string(placed.size() - MAX_LINES) + " more complete output files (" +
                    placed[MAX_LINES].name + " to " + placed.back().name + ") were put in place");
  registry().placed.clear();
  return lines;
}

int io_output_committed() { return registry().committed; }

void io_output_forget(const OutputFile& file) { forget(registry().writing, file); }

void io_output_abandon(const OutputFile& file) {
  Registry& r = registry();
  forget(r.writing, file);
  if (!file.in_place && ::unlink(file.write_name.c_str()) != 0 && errno == EISDIR) {
    std::error_code error;
    fs::remove_all(file.write_name, error);
  }
  forget(r.abandoned, file);
  r.abandoned.push_back(file);
}

void io_output_abandon_all() {
  const std::vector<OutputFile> writing = registry().writing;
  for (const OutputFile& file : writing) io_output_abandon(file);
}

std::vector<std::string> io_output_kept_lines() {
  std::vector<std::string> lines;
  for (const OutputFile& file : registry().abandoned) {
    if (file.in_place)
      lines.push_back("INFO: " + file.name + " was written in place and may be incomplete");
    else if (file.existed)
      lines.push_back("INFO: " + file.name + " was not replaced: the earlier file is kept unchanged");
    else
      lines.push_back("INFO: " + file.name + " was not created");
  }
  registry().abandoned.clear();
  return lines;
}

}  // namespace zef
