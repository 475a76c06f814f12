/*
 * Platform services: command-line arguments, numbered file names, opening text files by name, "~"
 * expansion through the password database, record-length units, byte order, clocks and heap
 * blocks. Every routine that takes a Status first asks st_enter whether it may run, and returns at
 * once when it may not, leaving its reference arguments as they were. The command line stored by
 * io_set_command_line feeds IO_GETARGS. IO_OPEN_ASCIIFILE relies on IO_TRANS_PATH, which expands a
 * leading "~" through IO_USERPATH, IO_LOGINNAME, IO_HOMEDIR and the two password-database helpers.
 * IO_RECL looks up the name from IO_SYSTEM_NAME in the record-length table.
 */
#include "io/platform.hpp"

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>
#include <utility>
#include <vector>

#include "io/interrupts.hpp"
#include "io/messages.hpp"
#include "io/tokens.hpp"
#include "io/units.hpp"

namespace zef {
namespace {

// Empty until io_set_command_line is called; until then IO_GETARGS reports one argument, an empty
// program name.
std::vector<std::string> g_command_line;

// Keeps TEXT up to the length SLEN reports, as a new string; the comparisons and joins below go
// through it, so trailing blanks never count.
std::string trimmed(std::string_view text) { return std::string(text.substr(0, static_cast<std::size_t>(SLEN(text)))); }

// One row of the record-length table: an operating-system name as IO_SYSTEM_NAME reports it, and
// the bytes in one unit of record length.
struct SystemRow {
  const char* name;
  int recl_unit;
};

// Searched in order by io_recl_for with an exact, case-sensitive match; a name missing here stops
// IO_RECL with ST_UNKNOWN_SYSTEM.
constexpr std::array system_rows = {
    SystemRow{"IBM-AIX", 1},    SystemRow{"DEC-UNIX", 4}, SystemRow{"HP-UX-9", 1},
    SystemRow{"HP-UX-10", 1},   SystemRow{"SG-IRIX", 4},  SystemRow{"SG-IRIX64", 4},
    SystemRow{"LINUX", 1},      SystemRow{"SUN-OS", 4},   SystemRow{"SUN-SOLARIS", 4},
    SystemRow{"DEC-VMS", 4},    SystemRow{"WINDOWS-NT", 4},
};

// Password-database look-ups, growing the buffer while the system asks for more.
bool passwd_of_uid(uid_t uid, std::string& name) {
  // A hint of 0 or below (sysconf gives -1 when the system sets no limit) falls back to 16384
  // bytes.
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(hint > 0 ? hint : 16384));
  passwd entry{};
  passwd* result = nullptr;
  // Each ERANGE doubles the buffer: from 16384 bytes, six doublings reach 1 MiB, and a call that
  // still gets ERANGE at that size ends the loop with RESULT null, so the look-up fails.
  while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) == ERANGE &&
         buffer.size() < (std::size_t{1} << 20))
    buffer.resize(buffer.size() * 2);
  // RESULT stays null both for an unknown uid and for any error getpwuid_r returns.
  if (result == nullptr || result->pw_name == nullptr) return false;
  name = result->pw_name;
  return true;
}

// The same growing look-up as passwd_of_uid, by user name, giving the home directory.
bool home_of_user(const std::string& user, std::string& home) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(hint > 0 ? hint : 16384));
  passwd entry{};
  passwd* result = nullptr;
  while (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &result) == ERANGE &&
         buffer.size() < (std::size_t{1} << 20))
    buffer.resize(buffer.size() * 2);
  if (result == nullptr || result->pw_dir == nullptr) return false;
  home = result->pw_dir;
  return true;
}

}  // namespace

// ST_DEF_SYSTEM calls this only on its first call.
void IO_DEF_SYSTEM(Status& status) {
  if (!st_enter(status, "Subroutine IO_DEF_SYSTEM V0.5")) return;
  IO_DEF_SEPARATORS(status);
}

void io_set_command_line(int argc, const char* const* argv) {
  // A negative ARGC is taken as 0; the strings are copied, so ARGV need not outlive the call.
  g_command_line.assign(argv, argv + std::max(argc, 0));
}

void IO_GETARGS(int max_args, int& num_args, std::span<std::string> args, Status& status) {
  constexpr std::string_view position = "Subroutine IO_GETARGS V0.6";
  if (!st_enter(status, position)) return;
  if (max_args < 1) return st_fail(status, ST_MOD_IO, ST_ARRAY_DIM1, position);
  // N counts the arguments after the program name, so NUM_ARGS is the size of the whole command
  // line, or 1 when none was stored. Example: four entries, MAX_ARGS 2 and a span of 10 give
  // NUM_ARGS 4, with only ARGS[0] and ARGS[1] filled.
  const std::size_t n = g_command_line.empty() ? 0 : g_command_line.size() - 1;
  num_args = static_cast<int>(n + 1);
  const std::size_t stored = std::min({n + 1, static_cast<std::size_t>(max_args), args.size()});
  for (std::size_t i = 0; i < stored; ++i) {
    // With no stored command line only ARGS[0] is written, as an empty string.
    const std::string_view arg = i < g_command_line.size() ? std::string_view(g_command_line[i]) : "";
    args[i].assign(arg.substr(0, IO_ARG_LENGTH));
  }
}

void IO_FILENAME(std::string_view prefix, int number, bool fixed_length, int length,
                 std::string_view postfix, int& return_status, std::string& file_name,
                 Status& status) {
  constexpr std::string_view position = "Subroutine IO_FILENAME V0.2";
  if (!st_enter(status, position)) return;
  if (fixed_length && length < 0) return st_fail(status, ST_MOD_IO, ST_INT_RANGE_DIM1, position);
  // Example: NUMBER 7 with LENGTH 3 gives "007"; NUMBER 1234 with LENGTH 3 returns -1 before
  // FILE_NAME is touched. Without FIXED_LENGTH the number is used as IO_ITOC writes it.
  std::string number_text = IO_ITOC(number);
  if (fixed_length) {
    const auto width = static_cast<std::size_t>(length);
    if (width == 0) {
      number_text.clear();
    } else if (number_text.size() > width) {
      return_status = -1;
      return;
    } else {
      number_text.insert(0, width - number_text.size(), '0');
    }
  }
  file_name = trimmed(prefix) + number_text + trimmed(postfix);
  return_status = 0;
}

void IO_OPEN_ASCIIFILE(bool prompt, std::string_view mode, int unit, std::string_view file_name,
                       int& return_status, Status& status) {
  constexpr std::string_view position = "Subroutine IO_OPEN_ASCIIFILE V0.7";
  if (!st_enter(status, position)) return;
  (void)prompt;  // every caller names its file; there is no prompting
  if (unit < IO_MIN_UNIT || unit > IO_MAX_UNIT) return st_fail(status, ST_MOD_IO, ST_INT_RANGE_DIM1, position);

  std::string path;
  int translation = 0;
  // The path is expanded before anything is opened. PATH starts empty, and IO_TRANS_PATH leaves it
  // so for a blank FILE_NAME, which therefore ends below as not opened.
  IO_TRANS_PATH(file_name, translation, path, status);
  if (translation != 0) {
    IO_WRITE("WARNING: Problem translating: ", status);
    IO_WRITE(file_name, status);
    return_status = 1;
    return;
  }
  const std::string trimmed_mode = trimmed(mode);
  // READ maps to "r" and UPDATE to "r+", both of which need an existing file; any other mode maps
  // to "w", which creates or empties the file.
  const bool existing_only = trimmed_mode == "READ" || trimmed_mode == "UPDATE";
  const char* open_mode = trimmed_mode == "READ" ? "r" : existing_only ? "r+" : "w";
  // A FIFO is waited for without blocking SIGINT and SIGTERM.
  const int fifo = path.empty() || trimmed_mode == "UPDATE" ? -2 : io_open_fifo(path, trimmed_mode != "READ");
  // -2 means PATH is opened by name with fopen: either it is no FIFO, or it is skipped (UPDATE or
  // an empty path). A descriptor of 0 or more is wrapped in a stream; any other negative result
  // counts as not opened.
  std::FILE* stream = fifo >= 0   ? ::fdopen(fifo, open_mode)
                      : fifo == -2 ? (path.empty() ? nullptr : std::fopen(path.c_str(), open_mode))
                                   : nullptr;
  // The descriptor is closed here only when fdopen failed; once it is wrapped, closing belongs to
  // the stream.
  if (stream == nullptr && fifo >= 0) ::close(fifo);
  if (stream == nullptr) {
    return_status = 1;
    return;
  }
  // From here on the unit table holds the stream.
  io_attach_unit(unit, stream);
  return_status = 0;
}

void IO_TRANS_PATH(std::string_view path_in, int& return_status, std::string& path_out,
                   Status& status, std::size_t path_length) {
  if (!st_enter(status, "Subroutine IO_TRANS_PATH V0.3")) return;
  // Set first, so a blank PATH_IN returns 0 with PATH_OUT unchanged.
  return_status = 0;
  const std::string_view meaningful = path_in.substr(0, static_cast<std::size_t>(SLEN(path_in)));
  const int start = IO_START(meaningful);
  if (start < 1) return;
  // IO_START counts from 1, hence the -1.
  const std::string_view path = meaningful.substr(static_cast<std::size_t>(start - 1));
  // The length is checked both before and after expansion, since a home directory can make the
  // path longer.
  if (path.size() > path_length) {
    return_status = 2;
    return;
  }
  if (!path.starts_with('~')) {
    path_out = path;
    return;
  }
  // USER_PART runs up to the first "/", or is the whole path when there is none: "~/data" gives
  // "~" and "/data", while "~name" gives "~name" and nothing to append.
  const std::size_t slash = path.find('/');
  const std::string_view user_part = path.substr(0, slash);
  std::string home;
  IO_USERPATH(user_part, return_status, home, status);
  if (return_status != 0) {
    IO_WRITE("WARNING: Problem obtaining home directory information", status);
    return;
  }
  // Example: with the home directory "/home/user", "~user/run1" becomes "/home/user/run1".
  std::string result = trimmed(home);
  if (slash != std::string_view::npos) result += path.substr(slash);
  if (result.size() > path_length) {
    return_status = 2;
    return;
  }
  path_out = std::move(result);
}

void IO_USERPATH(std::string_view user_part, int& return_status, std::string& home_path,
                 Status& status) {
  if (!st_enter(status, "Subroutine IO_USERPATH V0.1")) return;
  const std::string part = trimmed(user_part);
  std::string user;
  // A bare "~" stands for the user running the program, whose name comes from IO_LOGINNAME.
  if (part == "~") {
    int error = 0;
    user = trimmed(IO_LOGINNAME(error, status));
  } else if (part.find('/') != std::string::npos) {
    return_status = 3;
    return;
  } else if (part.size() < 2) {
    return_status = 4;
    return;
  } else {
    // The first character is dropped, whatever it is, and the name is cut to 32 characters.
    user = part.substr(1, 32);
  }
  IO_HOMEDIR(user, return_status, home_path, status);
}

std::string IO_LOGINNAME(int& error_flag, Status& status) {
  if (!st_enter(status, "Function IO_LOGINNAME V0.3")) return {};
  std::string name;
  // An empty name from the database is treated the same as no entry.
  if (passwd_of_uid(getuid(), name) && !name.empty()) {
    error_flag = 0;
    return name;
  }
  error_flag = -1;
  return "*** UNKNOWN ***";
}

void IO_HOMEDIR(std::string_view user_name, int& return_status, std::string& home_path,
                Status& status) {
  if (!st_enter(status, "Function IO_HOMEDIR V0.4")) return;
  // Cleared first, so a failed look-up leaves HOME_PATH empty.
  home_path.clear();
  std::string home;
  if (home_of_user(trimmed(user_name), home)) {
    home_path = std::move(home);
    return_status = 0;
  } else {
    return_status = 1;
  }
}

void io_recl_for(std::string_view operating_system, int& recl_unit, Status& status) {
  constexpr std::string_view position = "Subroutine IO_RECL V0.10";
  if (!st_enter(status, position)) return;
  // Trailing blanks are dropped, so the 20-character blank-padded name that IO_RECL passes still
  // matches a row.
  const std::string name = trimmed(operating_system);
  for (const auto& row : system_rows) {
    if (name == row.name) {
      recl_unit = row.recl_unit;
      return;
    }
  }
  // An unmatched name writes the explanation and then fails the status; RECL_UNIT keeps its old
  // value.
  IO_WRITE("ERROR: Unknown system: the number of bytes in one unit of record length", status);
  IO_WRITE("       for direct-access files is not known for this operating system", status);
  IO_WRITE("       (" + name + ").", status);
  IO_WRITE("       The volume and sinogram files give their record lengths in these", status);
  IO_WRITE("       units. Find out how many bytes one unit is on this platform (1 when", status);
  IO_WRITE("       record lengths count bytes, 4 when they count 32-bit words), add", status);
  IO_WRITE("       the operating system and its unit to the platform table, and", status);
  IO_WRITE("       re-compile the program.", status);
  st_fail(status, ST_MOD_IO, ST_UNKNOWN_SYSTEM, position);
}

void IO_RECL(int& recl_unit, Status& status) {
  if (!st_enter(status, "Subroutine IO_RECL V0.10")) return;
  // Blank-padded to 20 characters; IO_SYSTEM_NAME replaces the contents, here with "LINUX", which
  // the table maps to 1.
  std::string operating_system(20, ' ');
  std::string hardware(20, ' ');
  IO_SYSTEM_NAME(operating_system, hardware, status);
  io_recl_for(operating_system, recl_unit, status);
}

void IO_SYSTEM_NAME(std::string& operating_system, std::string& hardware, Status& status) {
  if (!st_enter(status, "Subroutine IO_SYSTEM_NAME V0.1")) return;
  constexpr std::string_view this_system = "LINUX";
  constexpr std::string_view this_hardware = "PC";
  operating_system.assign(this_system);
  hardware.assign(this_hardware);
}

bool IO_BIG_ENDIAN() { return std::endian::native == std::endian::big; }

void IO_ISWAP(int& a, int& b, Status& status) {
  if (!st_enter(status, "Subroutine IO_ISWAP V0.1")) return;
  std::swap(a, b);
}

void IO_TIMES(double& elapse_time, double& cpu_time, Status& status) {
  if (!st_enter(status, "Subroutine IO_TIMES V0.1")) return;
  // Elapsed time from a monotonic clock, so that a run over midnight or over a
  // change of the system clock still measures the true interval.
  static const auto origin = std::chrono::steady_clock::now();
  // The static origin is set on the first call, so that call returns about 0 and later calls
  // return the seconds elapsed since it.
  elapse_time = std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
  timespec cpu{};
  // ELAPSE_TIME is already set when reading the processor clock fails; CPU_TIME then keeps its old
  // value.
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) != 0) {
    return st_fail(status, ST_MOD_IO, ST_OTHER, "Subroutine IO_TIMESC V0.1");
  }
  cpu_time = static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1.0e-9;
}

void IO_MALLOC(std::int64_t num_bytes, MemoryBlock& block, Status& status) {
  constexpr std::string_view position = "Subroutine IO_MALLOC V0.1";
  if (!st_enter(status, position)) return;
  if (num_bytes < 1) return st_fail(status, ST_MOD_IO, ST_INT_RANGE_DIM1, position);
  // The new block is allocated before reset releases the old one. When allocation fails, reset
  // with null still releases the old block, and SIZE becomes 0.
  block.data.reset(new (std::nothrow) std::byte[static_cast<std::size_t>(num_bytes)]);
  if (block.data == nullptr) {
    block.size = 0;
    return st_fail(status, ST_MOD_IO, ST_ALLOCATION, position);
  }
  block.size = num_bytes;
}

void IO_FREE(MemoryBlock& block, Status& status) {
  if (!st_enter(status, "Subroutine IO_FREE V0.1")) return;
  // Leaves an empty block that can be passed to IO_MALLOC again.
  block.data.reset();
  block.size = 0;
}

}  // namespace zef
