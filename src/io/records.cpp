/*
 * Keeps one record file per unit in a static table indexed by the unit number itself.
 * io_open_records fills a slot, io_write_record writes into it at a byte offset, or strictly in
 * order when the file cannot be positioned, and io_close_records syncs, closes and empties the
 * slot.
 */
#include "io/records.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "io/interrupts.hpp"
#include "io/units.hpp"

namespace zef {
namespace {

struct RecordFile {
  int descriptor = -1;
  std::int64_t record_length = 0;
  std::string name;
  // A FIFO or a terminal cannot be positioned: its records are written one
  // after the other, in order.
  bool sequential = false;
  // The record a sequential file must receive next; every successful write advances it.
  std::int64_t next_record = 1;
};

std::array<RecordFile, IO_MAX_UNIT + 1>& record_files() {
  static std::array<RecordFile, IO_MAX_UNIT + 1> table;
  return table;
}

RecordFile* find(int unit) {
  if (unit < IO_MIN_UNIT || unit > IO_MAX_UNIT) return nullptr;
  return &record_files()[static_cast<std::size_t>(unit)];
}

}  // namespace

int io_open_records(int unit, std::string_view file_name, std::int64_t record_length, bool truncate) {
  RecordFile* file = find(unit);
  if (file == nullptr || record_length < 1) return EINVAL;
  // Any file already open on UNIT is closed first; the error from that close is not returned.
  io_close_records(unit);
  const std::string name(file_name);
  // A FIFO is waited for without blocking SIGINT and SIGTERM.
  const int fifo = io_open_fifo(name, true);
  const int descriptor =
      fifo != -2 ? fifo : ::open(name.c_str(), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0) | O_CLOEXEC, 0666);
  if (descriptor < 0) return errno != 0 ? errno : EIO;
  // Only ESPIPE from lseek marks the file as sequential.
  const bool sequential = ::lseek(descriptor, 0, SEEK_CUR) < 0 && errno == ESPIPE;
  *file = RecordFile{descriptor, record_length, name, sequential, 1};
  return 0;
}

int io_write_record(int unit, std::int64_t record, std::span<const std::byte> data) {
  RecordFile* file = find(unit);
  if (file == nullptr || file->descriptor < 0) return EBADF;
  if (record < 1 || static_cast<std::int64_t>(data.size()) > file->record_length) return EINVAL;
  // Keeps (RECORD - 1) * length + length within 64 bits. With a length of 1000, any RECORD above
  // 9223372036854775 gives EFBIG.
  if (record - 1 > (INT64_MAX - file->record_length) / file->record_length) return EFBIG;
  if (file->sequential && record != file->next_record) return ESPIPE;
  auto offset = static_cast<off_t>((record - 1) * file->record_length);
  // A short write is continued from where it stopped; EINTR retries the same write.
  while (!data.empty()) {
    const ssize_t written = file->sequential ? ::write(file->descriptor, data.data(), data.size())
                                             : ::pwrite(file->descriptor, data.data(), data.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno != 0 ? errno : EIO;
    }
    if (written == 0) return ENOSPC;
    data = data.subspan(static_cast<std::size_t>(written));
    offset += written;
  }
  ++file->next_record;
  return 0;
}

int io_close_records(int unit) {
  RecordFile* file = find(unit);
  if (file == nullptr || file->descriptor < 0) return 0;
  // On disc before the file counts as written: a full disc or a failing
  // network file system can report an error only here.
  int error = 0;
  // EINVAL and EROFS from fsync are not treated as errors.
  if (::fsync(file->descriptor) != 0 && errno != EINVAL && errno != EROFS) error = errno != 0 ? errno : EIO;
  if (::close(file->descriptor) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  *file = RecordFile{};
  return error;
}

std::string io_records_name(int unit) {
  const RecordFile* file = find(unit);
  return file == nullptr ? std::string() : file->name;
}

}  // namespace zef
