// SIGINT and SIGTERM end a run cleanly: the handlers only note the signal, and
// the run looks at the note between units of work (a projection, a slice, a
// file) and stops there, removing its partial output files.
#pragma once

#include <string>

namespace zef {

// Installs the handlers for SIGINT and SIGTERM (once per process).
void io_catch_interrupts();

// The signal caught since the handlers were installed, or 0.
int io_interrupt_signal();

// Notes SIGNAL_NUMBER as the handlers do (async-signal-safe): for a process
// that embeds the library and keeps handlers of its own, which pass the
// signal on; io_clear_interrupt forgets it once that process has acted on it.
void io_note_interrupt(int signal_number);
void io_clear_interrupt();

// When a signal was caught: writes an "ERROR: " line naming it, removes the
// partial output files, says which earlier files were kept, and ends the
// process with 128 + the signal number. Otherwise returns at once.
// SKIP_EXIT_HANDLERS: see io_stop_with.
void io_check_interrupt(bool skip_exit_handlers = false);

// For a NAME that is a FIFO: opens it for writing or reading as open() would,
// waiting for the other end (a reader, or a writer that has written or
// closed) without blocking SIGINT and SIGTERM, which end the run through
// io_check_interrupt. Returns the descriptor (blocking, close-on-exec) or -1
// with errno; -2 when NAME is not a FIFO (the caller opens it as usual).
int io_open_fifo(const std::string& name, bool write);

}  // namespace zef
