#include "driver/cluster.hpp"

#include <algorithm>
#include <cstdlib>

#ifdef ZEF_HAVE_MPI
// The C interface only.
#define OMPI_SKIP_MPICXX 1
#define MPICH_SKIP_MPICXX 1
#include <mpi.h>
#endif

namespace zef {
namespace {

ZefCluster g_cluster;
[[maybe_unused]] bool g_joined = false;
int g_failed_rank = -1;

// The variables that the common launchers give their processes.
[[maybe_unused]] bool started_by_launcher() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
    if (std::getenv(name) != nullptr) return true;
  return false;
}

}  // namespace

bool zef_cluster_available() {
#ifdef ZEF_HAVE_MPI
  return true;
#else
  return false;
#endif
}

void zef_cluster_start() {
#ifdef ZEF_HAVE_MPI
  if (g_joined || !started_by_launcher()) return;
  int initialised = 0;
  MPI_Initialized(&initialised);
  if (!initialised && MPI_Init(nullptr, nullptr) != MPI_SUCCESS) return;
  g_joined = true;
  MPI_Comm_rank(MPI_COMM_WORLD, &g_cluster.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &g_cluster.size);
#endif
}

void zef_cluster_finish() {
#ifdef ZEF_HAVE_MPI
  if (!g_joined) return;
  MPI_Finalize();
  g_joined = false;
#endif
}

const ZefCluster& zef_cluster() { return g_cluster; }

void zef_cluster_barrier() {
#ifdef ZEF_HAVE_MPI
  if (g_joined) MPI_Barrier(MPI_COMM_WORLD);
#endif
}

int zef_cluster_first_failure(bool good) {
  int failed = good ? g_cluster.size : g_cluster.rank;
#ifdef ZEF_HAVE_MPI
  if (g_joined) {
    int lowest = failed;
    MPI_Allreduce(&failed, &lowest, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    failed = lowest;
  }
#endif
  g_failed_rank = failed >= g_cluster.size ? -1 : failed;
  return g_failed_rank;
}

int zef_cluster_failed_rank() { return g_failed_rank; }

SliceBlock zef_slice_block(std::int32_t num_z, bool two_slices, int size, int rank) {
  if (num_z <= 0 || size < 1 || rank < 0 || rank >= size) return {};
  // Units of work: pairs of slices (the last one maybe single) or slices.
  const std::int64_t unit = two_slices ? 2 : 1;
  const std::int64_t units = (std::int64_t{num_z} + unit - 1) / unit;
  const std::int64_t base = units / size;
  const std::int64_t extra = units % size;
  const std::int64_t first_unit = rank * base + std::min<std::int64_t>(rank, extra);
  const std::int64_t count_units = base + (rank < extra ? 1 : 0);
  const std::int64_t first = first_unit * unit;
  const std::int64_t end = std::min<std::int64_t>((first_unit + count_units) * unit, num_z);
  if (end <= first) return {static_cast<std::int32_t>(std::min<std::int64_t>(first, num_z)), 0};
  return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(end - first)};
}

}  // namespace zef
