// Output files that replace what the user already has only when they are
// complete.
//
// A regular output file (or one that does not exist yet) is written under the
// name of the file it replaces with ".partial" added, in the same folder, and
// renamed over it once it is written, flushed and closed. A symbolic link is
// followed: the file it leads to is replaced and the link stays. Anything else
// (a character device, a FIFO) is written in place and never renamed over.
//
// Files being written are registered, so that every way the run can end
// early (a failed status, a fatal stop, an interrupt) removes their partial
// files and can say that the earlier files were kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zef {

struct OutputFile {
  std::string name;        // as the user gave it
  std::string target;      // the file that is replaced: NAME, or where its links lead
  std::string write_name;  // TARGET + ".partial", or TARGET for a file written in place
  bool in_place = false;   // not a regular file: written directly
  bool existed = false;    // TARGET existed before the run
};

inline constexpr std::string_view IO_PARTIAL_SUFFIX = ".partial";

// How NAME is written. A chain of links that cannot be followed (a loop, more
// than 40 links) leaves TARGET at the last name reached.
OutputFile io_output_file(std::string_view name);

// How the folder NAME is written as a whole: under TARGET + ".partial",
// renamed over its target (a folder or file of an earlier run) when complete.
OutputFile io_output_folder(std::string_view name);

// Registers FILE as being written from now on.
void io_output_begin(const OutputFile& file);

// Renames a complete FILE over its target (nothing to do for a file written in
// place) and forgets it. A folder takes the place of its target in one step
// where the file system can, and the earlier output is removed afterwards. Returns 0 or the system's error code.
int io_output_commit(const OutputFile& file);

// Forgets FILE without touching it: another process of the job puts it in place.
void io_output_forget(const OutputFile& file);

// Removes FILE's partial file or folder (never a file written in place), forgets it and
// remembers it as not replaced.
void io_output_abandon(const OutputFile& file);

// Abandons every registered file; used on the paths that end the run early.
void io_output_abandon_all();

// How many files io_output_commit has put in place so far.
int io_output_committed();

// The lines that name the files put in place complete so far (at most ten,
// then one line for the rest); forgets them. A run that fails writes them
// before the lines of io_output_kept_lines, so that its last lines state
// which outputs were replaced and which were kept.
std::vector<std::string> io_output_placed_lines();

// The lines that say, for every file abandoned so far, that the earlier file
// was kept (or that nothing was created); forgets them.
std::vector<std::string> io_output_kept_lines();

}  // namespace zef
