// Direct-access binary files of fixed-length records (the output volume, the
// sinogram files), addressed by unit number. Record r (from 1) starts at byte
// (r - 1) * record length; offsets are 64-bit, so files of any size the
// system allows are written correctly. A file that cannot be positioned (a
// FIFO) takes its records in order, one after the other.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zef {

// Creates FILE_NAME, or empties it when it exists (keeps it as it is when
// TRUNCATE is false: the processes of one job write their own records into the
// file the first one made), for writing records of
// RECORD_LENGTH bytes on UNIT (1..99); a file already open on UNIT is closed
// first. Returns 0, or the system's error code (EINVAL for a bad unit or a
// record length below 1).
int io_open_records(int unit, std::string_view file_name, std::int64_t record_length, bool truncate = true);

// Writes DATA (at most one record length of bytes) as record RECORD of UNIT.
// Returns 0, or the system's error code (EBADF when nothing is open on UNIT,
// EINVAL for a record below 1 or too much data, ENOSPC for a write that
// stopped short without a reason, ESPIPE for a record out of order on a file
// that cannot be positioned).
int io_write_record(int unit, std::int64_t record, std::span<const std::byte> data);

// Flushes UNIT to the disc and closes it; returns 0 (also when nothing was
// open) or the system's error code.
int io_close_records(int unit);

// The name UNIT was opened with ("" when nothing is open).
std::string io_records_name(int unit);

}  // namespace zef
