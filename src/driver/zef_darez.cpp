#include "driver/zef_darez.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "driver/checks.hpp"
#include "driver/cluster.hpp"
#include "driver/display.hpp"
#include "driver/reconstruction.hpp"
#include "driver/threads_option.hpp"
#include "io/interrupts.hpp"
#include "io/messages.hpp"
#include "io/outputs.hpp"
#include "io/platform.hpp"
#include "io/status.hpp"
#include "io/stop.hpp"
#include "params/parameters.hpp"
#include "recon/threads.hpp"

namespace zef {
namespace {

constexpr int MAX_ARGS = 10;

void write_banner(Status& status) {
  IO_WRITE(" ", status);
  IO_WRITE("                ---------------", status);
  IO_WRITE("                ZEF_DAREZ V0.31", status);
  IO_WRITE("                ---------------", status);
  IO_WRITE(" ", status);
  IO_WRITE("AXIS POSITION SHOULD NOW BE 'IMAGE CENTRE - OFFSET' FOR ALL", status);
  IO_WRITE("RECONSTRUCTION METHODS.", status);
  IO_WRITE("e.g. For 1024 pixel width, 'IMAGE CENTRE' is 512.0", status);
  IO_WRITE(" ", status);
}

void write_usage(Status& status) {
  IO_WRITE(" ", status);
  IO_WRITE("Usage:", status);
  IO_WRITE(" ", status);
  IO_WRITE("zef_darez my_parameters.par", status);
  IO_WRITE(" ", status);
  IO_WRITE("Where \"my_parameters.par\" is the parameter file created by \"zef_master\"", status);
  IO_WRITE(" ", status);
}

}  // namespace

int ZEF_DAREZ(int argc, const char* const* argv) {
  // Each line reaches a log file or a pipe when it is written, not when the
  // run ends: a batch job's log shows the run as it goes, and a killed job's
  // log keeps its last lines.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  io_catch_interrupts();
  // In a job of several processes the first one writes the console lines;
  // the others add only their errors, each line marked with the process.
  zef_cluster_start();
  const ZefCluster& cluster = zef_cluster();
  if (cluster.rank > 0) {
    io_console_secondary("Process " + std::to_string(cluster.rank) + ": ");
    io_console_lines(ConsoleLines::none);
  }
  Status status = STATUS_GOOD;
  ST_DEF_SYSTEM(status);
  write_banner(status);

  io_set_command_line(argc, argv);
  int num_args = 0;
  std::array<std::string, MAX_ARGS> args;
  IO_GETARGS(MAX_ARGS, num_args, args, status);

  int return_status = 0;
  if (num_args <= 1) {
    write_usage(status);
  } else {
    const char* environment = std::getenv("ZEF_THREADS");
    const int threads = zef_thread_count(std::span(args).first(std::size_t(std::min(num_args, MAX_ARGS))),
                                         environment != nullptr ? std::optional<std::string_view>(environment)
                                                                : std::nullopt,
                                         zef_processor_count(), status);
    zef_set_threads(threads);
    ZEF_PARAMETERS parameters;
    ZEF_READ_PARAMETERS(args[1], return_status, parameters, status);
    IO_WRITE("INFO: Output file: " + parameters.OUTPUT_FILE, status);
    IO_WRITE(" ", status);
    if (return_status == 0) zef_check_parameters(parameters, return_status, status);
    if (return_status == 0) zef_check_outputs(parameters, args[1], return_status, status);
    if (cluster.rank > 0) {
      parameters.DISPLAY_GRAPHICS = false;  // the first process shows the display
      io_console_lines(ConsoleLines::errors);
    }
    if (parameters.DISPLAY_GRAPHICS) zef_display_open(status);
    if (return_status == 0) {
      IO_WRITE(zef_threads_line(zef_threads()), status);
      ZEF_RECONSTRUCTION(parameters, status);
    }
    if (parameters.DISPLAY_GRAPHICS) zef_display_close(status);
    IO_WRITE(" ", status);
    IO_WRITE("INFO: Output file: " + parameters.OUTPUT_FILE, status);
    IO_WRITE("INFO: ZEF_DAREZ V0.31 FINISHED", status);
    IO_WRITE(" ", status);
  }
  // Of the processes that failed, the first one writes its status report.
  if (cluster.rank > 0)
    io_console_lines(st_failed(status) && zef_cluster_failed_rank() == cluster.rank ? ConsoleLines::all
                                                                                      : ConsoleLines::none);
  ST_OUT(status);
  // After a failure: which earlier output files were kept.
  for (const std::string& line : io_output_kept_lines()) io_write_always(line);

  zef_cluster_finish();
  if (st_failed(status)) return ZEF_EXIT_RUN_FAILED;
  if (return_status != 0) return ZEF_EXIT_PARAMETERS;
  return ZEF_EXIT_OK;
}

}  // namespace zef
