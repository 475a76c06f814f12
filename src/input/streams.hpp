// Byte streams on files: at most one input stream (identifier 1) and one
// output stream (identifier 2) open at a time on each thread, each over a
// buffered C stream. Threads have their own streams: a stream opened on one
// thread is not open on another.
//
// This layer knows nothing of the status value: every outcome is a return
// code, and only the cases documented below print a line on standard output
// (through io_write_always, so a thread's held output takes it).
//
//   0  done
//   1  refused: mode outside 1 to 4, unknown swap mode, a request larger than
//      the caller's buffer, or an identifier that is not the stream's
//   2  wrong state: opening a direction that is open already, or closing or
//      using one that is not open
//   3  the platform failed: the open or close failed, a text read found
//      nothing, or fewer bytes or elements were written than asked
//   4  the seek of a positioned read failed
//   5  fewer bytes were read than requested (end of file reached)
//
// Until a direction has been opened once its identifier is -1, so calls that
// name it by 1 or 2 are refused with 1. Identifiers never change once set.
//
// Swap modes: 0 none; 1 exchange the bytes of every 2-byte group; 2 reverse
// every 4-byte group. Groups are counted from the start of the buffer and a
// trailing part group is left as it is.
//
// Positions are 0-based byte offsets from the start of the file, 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zef {

inline constexpr int FIO_INPUT_ID = 1;
inline constexpr int FIO_OUTPUT_ID = 2;

// Open mode codes.
inline constexpr int FIO_MODE_READ = 1;
inline constexpr int FIO_MODE_WRITE = 2;
inline constexpr int FIO_MODE_READ_ASCII = 3;
inline constexpr int FIO_MODE_WRITE_ASCII = 4;

// Opens NAME (up to its first NUL, if it holds one) in MODE. NAME_LENGTH, the
// size of the caller's name buffer, is not used. FILE_ID is set only on success.
// Input is read only from a regular file (or a link to one): anything else (a
// FIFO, a terminal or other device, a directory) is refused with 3 after the
// line "WARNING: Input file is not a regular file: <name>", without blocking.
void FIO_FILEOPENC(std::string_view name, int name_length, int mode, int& retstat, int& file_id);

// Closes the stream FILE_ID; its identifier stays.
void FIO_FILECLOSEC(int file_id, int& retstat);

// Reads NUM_BYTES bytes from the input stream into BUFFER and swaps the whole
// groups among those read. A short read prints
// "WARNING: <n> bytes input instead of <m> requested" and gives 5; using a
// stream that is not open prints "WARNING: Input file is not open" and gives 2.
void FIO_FILEREADC(int file_id, int max_bytes, int num_bytes, int swap_mode, int& retstat,
                   int& num_done, std::span<std::byte> buffer);

// As FIO_FILEREADC from byte offset POSITION, but silent: a stream that is not
// open gives 2 and a short read 5 without a line. NUM_BYTES 0 is a pure seek.
void FIO_FILEPREADC(int file_id, std::int64_t position, int max_bytes, int num_bytes,
                    int swap_mode, int& retstat, int& num_done, std::span<std::byte> buffer);

// Reads one line of at most MAX_BYTES-1 characters, line end kept, NUL after
// it; a line of one character becomes one blank, and the rest of the first
// MAX_BYTES bytes of BUFFER is set to NUL. Nothing left to read gives 3 and
// a buffer of NULs.
void FIO_ASCIIREADC(int file_id, int max_bytes, int& retstat, std::span<char> buffer);

// Swaps the whole groups among the first NUM_BYTES bytes of BUFFER in place
// (they stay swapped whatever follows) and writes them to the output stream.
// A short write prints "fio_filewritec: errno = <e>" and gives 3.
void FIO_FILEWRITEC(int file_id, int max_bytes, int num_bytes, int swap_mode,
                    std::span<std::byte> buffer, int& retstat, int& num_done);

// Writes NUM_VALUES reals as 4-byte elements in machine order; NUM_DONE counts
// the reals written. A short write prints "ERROR: fio_filewrealc: errno = <e>"
// and gives 3.
void FIO_FILEWREALC(int file_id, int max_values, int num_values, std::span<const float> buffer,
                    int& retstat, int& num_done);

namespace detail {

// Byte-swaps the whole groups of BYTES by SWAP_MODE (0, 1 or 2).
void swap_groups(std::span<std::byte> bytes, int swap_mode);

// FIO_FILEREADC without the short-read line (still code 5), for readers that
// report short reads in their own terms.
void fio_read_quietly(int file_id, int max_bytes, int num_bytes, int swap_mode, int& retstat, int& num_done,
                      std::span<std::byte> buffer);

// The line FIO_FILEREADC writes after a short read.
void fio_report_short_read(int num_done, int num_bytes);

// Closes any open stream and forgets both identifiers, as at program start.
void fio_reset_streams();

}  // namespace detail
}  // namespace zef
