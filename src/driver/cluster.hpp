// One run spread over the processes of an MPI job. Every process reads every
// projection, reconstructs one block of consecutive slices within its own
// sinogram budget and threads, and writes them as their own records of the
// one volume; the first process creates the volume and, once every process
// has written and closed its records with a good status, puts it in place.
//
// Started without an MPI launcher, or built without MPI, the job is one
// process and nothing here does anything.
#pragma once

#include <cstdint>

namespace zef {

struct ZefCluster {
  int rank = 0;  // this process, from 0
  int size = 1;  // processes in the job
};

// Joins the MPI job when an MPI launcher (mpirun, mpiexec, srun) started the
// program; otherwise the job is this process alone.
void zef_cluster_start();

// Leaves the MPI job (at the end of a run that went through).
void zef_cluster_finish();

const ZefCluster& zef_cluster();

// True when the program was built with MPI.
bool zef_cluster_available();

// Waits until every process has called it.
void zef_cluster_barrier();

// The lowest rank whose GOOD is false, or -1 when every process is good;
// every process of the job must call it, once per run.
int zef_cluster_first_failure(bool good);

// What the last zef_cluster_first_failure found (-1 before it was called).
int zef_cluster_failed_rank();

// The slices of the block of process RANK of SIZE among NUM_Z slices
// (counted from 0): contiguous blocks in rank order, as even in size as they
// can be. With TWO_SLICES every block but the last holds an even number of
// slices, so that slices are paired exactly as in a run of one process.
struct SliceBlock {
  std::int32_t first = 0;
  std::int32_t count = 0;
};
SliceBlock zef_slice_block(std::int32_t num_z, bool two_slices, int size, int rank);

}  // namespace zef
