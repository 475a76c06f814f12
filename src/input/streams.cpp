#include "input/streams.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "io/messages.hpp"

namespace zef {
namespace {

static_assert(sizeof(off_t) >= 8, "file offsets must be 64-bit");

// One direction of the stream table.
struct Direction {
  std::FILE* stream = nullptr;
  int open = 0;
  int id = -1;
  // Binary input keeps its own position and reads with positioned reads, so
  // that moving to a region costs no system call of its own.
  bool positional = false;
  std::int64_t offset = 0;

  // Closes the stream if open; false when the platform reported a failure.
  bool close() {
    if (open == 0) return true;
    const bool closed = std::fclose(stream) == 0;
    stream = nullptr;
    open = 0;
    return closed;
  }

  ~Direction() { close(); }
};

// Each thread has its own table, so that threads can read different files at
// the same time.
thread_local Direction g_input;
thread_local Direction g_output;

bool valid_swap_mode(int swap_mode) { return swap_mode >= 0 && swap_mode <= 2; }

// A byte request that fits both the caller's stated limit and the buffer.
bool request_fits(int max_bytes, int num_bytes, std::size_t buffer_bytes) {
  return num_bytes >= 0 && num_bytes <= max_bytes && static_cast<std::size_t>(num_bytes) <= buffer_bytes;
}

// The read common to the sequential and positioned forms: fills NUM_DONE and
// swaps what arrived. True when every byte asked for arrived.
bool read_bytes(int num_bytes, int swap_mode, int& num_done, std::span<std::byte> buffer) {
  const auto wanted = static_cast<std::size_t>(num_bytes);
  std::size_t got = 0;
  if (g_input.positional) {
    const int fd = fileno(g_input.stream);
    while (got < wanted) {
      const ssize_t n = pread(fd, buffer.data() + got, wanted - got, static_cast<off_t>(g_input.offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      g_input.offset += n;
    }
  } else {
    got = std::fread(buffer.data(), 1, wanted, g_input.stream);
  }
  num_done = static_cast<int>(got);
  detail::swap_groups(buffer.first(got), swap_mode);
  return got == static_cast<std::size_t>(num_bytes);
}

// Writes COUNT elements of SIZE bytes to the open output stream; NUM_DONE
// counts the elements written. A short write prints FAILURE (a format taking
// the system's error number) and gives 3.
int write_elements(const void* data, std::size_t size, std::size_t count, int& num_done, const char* failure) {
  errno = 0;
  const std::size_t written = std::fwrite(data, size, count, g_output.stream);
  num_done = static_cast<int>(written);
  if (written == count) return 0;
  char line[96];
  std::snprintf(line, sizeof line, failure, errno);
  io_write_always(line);
  return 3;
}

// Opens PATH for input. Only a regular file (or a link to one) is taken: a
// FIFO, a terminal, a device such as /dev/zero or a directory would block the
// open or feed the readers an endless or failing stream, so it is refused
// with a warning. The open itself does not block (O_NONBLOCK, cleared again
// for the regular file that is kept), and the kind is that of the file opened.
std::FILE* open_input(const std::string& path, const char* platform_mode) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    io_write_always("WARNING: Input file is not a regular file: " + path);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* stream = flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr
                                                                                 : ::fdopen(fd, platform_mode);
  if (stream == nullptr) ::close(fd);
  return stream;
}

}  // namespace

namespace detail {

void swap_groups(std::span<std::byte> bytes, int swap_mode) {
  if (swap_mode == 1) {
    for (std::size_t i = 0; i + 2 <= bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  } else if (swap_mode == 2) {
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      std::swap(bytes[i], bytes[i + 3]);
      std::swap(bytes[i + 1], bytes[i + 2]);
    }
  }
}

void fio_read_quietly(int file_id, int max_bytes, int num_bytes, int swap_mode, int& retstat, int& num_done,
                      std::span<std::byte> buffer) {
  if (!request_fits(max_bytes, num_bytes, buffer.size()) || !valid_swap_mode(swap_mode) ||
      file_id != g_input.id) {
    retstat = 1;
    return;
  }
  if (g_input.open == 0) {
    io_write_always("WARNING: Input file is not open");
    retstat = 2;
    return;
  }
  retstat = read_bytes(num_bytes, swap_mode, num_done, buffer) ? 0 : 5;
}

void fio_report_short_read(int num_done, int num_bytes) {
  char line[96];
  std::snprintf(line, sizeof line, "WARNING: %i bytes input instead of %i requested", num_done, num_bytes);
  io_write_always(line);
}

void fio_reset_streams() {
  g_input.close();
  g_output.close();
  g_input.id = -1;
  g_output.id = -1;
}

}  // namespace detail

void FIO_FILEOPENC(std::string_view name, int /*name_length*/, int mode, int& retstat, int& file_id) {
  if (mode < FIO_MODE_READ || mode > FIO_MODE_WRITE_ASCII) {
    retstat = 1;
    return;
  }
  const bool input = mode == FIO_MODE_READ || mode == FIO_MODE_READ_ASCII;
  Direction& direction = input ? g_input : g_output;
  if (direction.open != 0) {
    retstat = 2;
    return;
  }
  static constexpr const char* platform_modes[] = {"rb", "wb", "r", "w"};
  const std::string path(name.substr(0, name.find('\0')));
  std::FILE* stream =
      input ? open_input(path, platform_modes[mode - 1]) : std::fopen(path.c_str(), platform_modes[mode - 1]);
  if (stream == nullptr) {
    retstat = 3;
    return;
  }
  // Binary input is read in blocks of a kilobyte or more (headers, pixel
  // blocks) straight from the file: the C library's own buffer would only add
  // a copy, and a seek before each region a system call.
  direction.positional = mode == FIO_MODE_READ;
  direction.offset = 0;
  if (direction.positional) std::setvbuf(stream, nullptr, _IONBF, 0);
  direction.stream = stream;
  direction.open = 1;
  direction.id = input ? FIO_INPUT_ID : FIO_OUTPUT_ID;
  file_id = direction.id;
  retstat = 0;
}

void FIO_FILECLOSEC(int file_id, int& retstat) {
  Direction* direction = file_id == g_input.id ? &g_input : file_id == g_output.id ? &g_output : nullptr;
  if (direction == nullptr) {
    retstat = 1;
  } else if (direction->open == 0) {
    retstat = 2;
  } else {
    retstat = direction->close() ? 0 : 3;
  }
}

void FIO_FILEREADC(int file_id, int max_bytes, int num_bytes, int swap_mode, int& retstat,
                   int& num_done, std::span<std::byte> buffer) {
  detail::fio_read_quietly(file_id, max_bytes, num_bytes, swap_mode, retstat, num_done, buffer);
  if (retstat == 5) detail::fio_report_short_read(num_done, num_bytes);
}

void FIO_FILEPREADC(int file_id, std::int64_t position, int max_bytes, int num_bytes,
                    int swap_mode, int& retstat, int& num_done, std::span<std::byte> buffer) {
  if (!request_fits(max_bytes, num_bytes, buffer.size()) || !valid_swap_mode(swap_mode) ||
      file_id != g_input.id) {
    retstat = 1;
    return;
  }
  if (g_input.open == 0) {
    retstat = 2;
    return;
  }
  if (g_input.positional) {
    if (position < 0) {  // the one position a regular file cannot take
      retstat = 4;
      return;
    }
    g_input.offset = position;
  } else if (fseeko(g_input.stream, static_cast<off_t>(position), SEEK_SET) != 0) {
    retstat = 4;
    return;
  }
  if (num_bytes == 0) {
    num_done = 0;
    retstat = 0;
    return;
  }
  retstat = read_bytes(num_bytes, swap_mode, num_done, buffer) ? 0 : 5;
}

void FIO_ASCIIREADC(int file_id, int max_bytes, int& retstat, std::span<char> buffer) {
  if (max_bytes < 1 || static_cast<std::size_t>(max_bytes) > buffer.size() || file_id != g_input.id) {
    retstat = 1;
    return;
  }
  if (g_input.open == 0) {
    io_write_always("WARNING: Input file is not open");
    retstat = 2;
    return;
  }
  const auto line = buffer.first(static_cast<std::size_t>(max_bytes));
  // A line read from binary input starts where the positioned reads stand.
  if (g_input.positional && fseeko(g_input.stream, static_cast<off_t>(g_input.offset), SEEK_SET) != 0) {
    std::fill(line.begin(), line.end(), '\0');
    retstat = 3;
    return;
  }
  const char* got = std::fgets(line.data(), max_bytes, g_input.stream);
  if (g_input.positional) {
    const off_t now = ftello(g_input.stream);
    if (now >= 0) g_input.offset = now;
  }
  if (got == nullptr) {
    std::fill(line.begin(), line.end(), '\0');
    retstat = 3;
    return;
  }
  const std::size_t length = strnlen(line.data(), line.size());
  if (length == 1) line[0] = ' ';
  if (length + 1 < line.size()) std::fill(line.begin() + static_cast<std::ptrdiff_t>(length) + 1, line.end(), '\0');
  retstat = 0;
}

void FIO_FILEWRITEC(int file_id, int max_bytes, int num_bytes, int swap_mode,
                    std::span<std::byte> buffer, int& retstat, int& num_done) {
  if (!request_fits(max_bytes, num_bytes, buffer.size()) || !valid_swap_mode(swap_mode)) {
    retstat = 1;
    return;
  }
  const auto bytes = buffer.first(static_cast<std::size_t>(num_bytes));
  detail::swap_groups(bytes, swap_mode);
  if (file_id != g_output.id) {
    retstat = 1;
    return;
  }
  if (g_output.open == 0) {
    retstat = 2;
    return;
  }
  retstat = write_elements(bytes.data(), 1, bytes.size(), num_done, "fio_filewritec: errno = %i");
}

void FIO_FILEWREALC(int file_id, int max_values, int num_values, std::span<const float> buffer,
                    int& retstat, int& num_done) {
  if (num_values < 0 || num_values > max_values || static_cast<std::size_t>(num_values) > buffer.size() ||
      file_id != g_output.id) {
    retstat = 1;
    return;
  }
  if (g_output.open == 0) {
    retstat = 2;
    return;
  }
  retstat = write_elements(buffer.data(), sizeof(float), static_cast<std::size_t>(num_values), num_done,
                           "ERROR: fio_filewrealc: errno = %i");
}

}  // namespace zef
