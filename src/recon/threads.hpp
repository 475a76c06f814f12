// How many threads the reconstruction uses, and the one way it shares work
// among them.
//
// Work is shared so that no result depends on the number of threads: every
// item writes only its own part of the output (its rows of a slice, its lines
// of a sinogram) and computes it exactly as a single thread would. Only the
// thread that started the work (the program's main thread) writes on the
// console, records error positions or acts on interrupts.
#pragma once

#include <cstdint>
#include <functional>

namespace zef {

// The largest number of threads that can be set.
inline constexpr int ZEF_MAX_THREADS = 256;

// The number of threads the reconstruction uses: 1 until set.
int zef_threads();

// Sets the number of threads, limited to 1 .. ZEF_MAX_THREADS.
void zef_set_threads(int count);

// The number of processors this process may run on (its CPU affinity set, so
// that a batch system's allocation is respected); at least 1.
int zef_processor_count();

// Runs BODY(item, worker) for every item 0 .. COUNT-1 on up to THREADS threads:
// the calling thread is worker 0, and at most min(THREADS, COUNT) - 1 more are
// started and ended within the call. Each free thread takes the next item in
// increasing order. BODY must not write on the console on another worker than
// 0; it must not throw.
void zef_parallel_for(std::int64_t count, int threads, const std::function<void(std::int64_t item, int worker)>& body);

}  // namespace zef
