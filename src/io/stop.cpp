#include "io/stop.hpp"

#include <cstdio>
#include <cstdlib>

#include "io/messages.hpp"

namespace zef {

void io_stop(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) io_write_always(line);
  std::fflush(stdout);
  std::exit(ZEF_EXIT_FATAL);
}

}  // namespace zef
