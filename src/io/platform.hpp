// Command-line arguments, numbered file names, text files by name, record-length
// units, byte order, clocks, memory blocks and platform names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "io/status.hpp"

namespace zef {

inline constexpr std::size_t IO_ARG_LENGTH = 256;
inline constexpr std::size_t IO_PATH_LENGTH = 4096;  // longest translated path (PATH_MAX)

// Sets the platform defaults: the token separators.
void IO_DEF_SYSTEM(Status& status);

// The command line as main() received it; IO_GETARGS reads it.
void io_set_command_line(int argc, const char* const* argv);

// ARGS[0] receives the program name, ARGS[1..] the arguments, each cut to
// 256 characters; at most MAX_ARGS are stored (and no more than ARGS holds),
// but NUM_ARGS counts all of them plus one. MAX_ARGS below 1 gives 10001.
void IO_GETARGS(int max_args, int& num_args, std::span<std::string> args, Status& status);

// PREFIX + number + POSTFIX (trailing blanks of the parts dropped). With
// FIXED_LENGTH the number is zero-filled to LENGTH characters (LENGTH 0: no
// number); a number too long for LENGTH gives RETURN_STATUS -1 and leaves
// FILE_NAME unchanged. LENGTH below 0 with FIXED_LENGTH gives status 10017.
void IO_FILENAME(std::string_view prefix, int number, bool fixed_length, int length,
                 std::string_view postfix, int& return_status, std::string& file_name,
                 Status& status);

// Opens FILE_NAME (after "~" translation) as a text file on UNIT. MODE "READ"
// or "UPDATE" opens an existing file; any other mode creates or replaces it.
// RETURN_STATUS 0 opened, 1 not opened. UNIT outside 1..99 gives status 10017.
void IO_OPEN_ASCIIFILE(bool prompt, std::string_view mode, int unit, std::string_view file_name,
                       int& return_status, Status& status);

// Drops leading blanks and tabs and expands a leading "~" or "~user".
// RETURN_STATUS 0 done, 2 the result is longer than PATH_LENGTH, otherwise
// that of IO_USERPATH. An empty PATH_IN leaves PATH_OUT unchanged.
void IO_TRANS_PATH(std::string_view path_in, int& return_status, std::string& path_out,
                   Status& status, std::size_t path_length = IO_PATH_LENGTH);

// Home directory for "~" (the login user) or "~name". RETURN_STATUS 3 when
// USER_PART holds "/", 4 when it is shorter than 2 characters (but not "~"),
// otherwise that of IO_HOMEDIR.
void IO_USERPATH(std::string_view user_part, int& return_status, std::string& home_path,
                 Status& status);

// Login name of the user running the program, from the password database;
// "*** UNKNOWN ***" with ERROR_FLAG -1 when it cannot be told.
std::string IO_LOGINNAME(int& error_flag, Status& status);

// Home directory of USER_NAME from the password database; RETURN_STATUS 1 and
// a blank HOME_PATH when the user is unknown.
void IO_HOMEDIR(std::string_view user_name, int& return_status, std::string& home_path,
                Status& status);

// Bytes per unit of direct-access record length: 1 on this platform.
void IO_RECL(int& recl_unit, Status& status);

// "LINUX" and "PC".
void IO_SYSTEM_NAME(std::string& operating_system, std::string& hardware, Status& status);

bool IO_BIG_ENDIAN();

void IO_ISWAP(int& a, int& b, Status& status);

// ELAPSE_TIME: seconds since the first call of the process on a monotonic
// clock, with their fraction; CPU_TIME: processor time of the process.
void IO_TIMES(double& elapse_time, double& cpu_time, Status& status);

// A block of heap memory that releases itself.
struct MemoryBlock {
  std::unique_ptr<std::byte[]> data;
  std::int64_t size = 0;
};

// NUM_BYTES below 1 gives 10017; no memory 11002.
void IO_MALLOC(std::int64_t num_bytes, MemoryBlock& block, Status& status);
void IO_FREE(MemoryBlock& block, Status& status);

// For a table-driven check of IO_RECL: the record-length unit of OPERATING_SYSTEM.
void io_recl_for(std::string_view operating_system, int& recl_unit, Status& status);

}  // namespace zef
