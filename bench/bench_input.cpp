// One pass of the reconstruction reads a block of whole rows from every
// projection. This compares that read through the keyword-header reader
// (open, header scan, seek, conversion to reals, close) with a plain fread of
// the same bytes (open, seek, read, close) from the same cached file.
#include <benchmark/benchmark.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "input/dravo_reader.hpp"
#include "input/dravo_writer.hpp"
#include "io/status.hpp"

namespace {

constexpr int dim = 2048;
constexpr int first_row = 1001;  // 1-based
constexpr int rows = 100;
constexpr std::int64_t block_bytes = std::int64_t{dim} * rows * 2;

std::string g_file;
std::int64_t g_data_offset = 0;  // 0-based offset of the pixel array
double g_plain_seconds_per_read = 0.0;  // measured by BM_PlainFread, which runs first

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void make_projection(const std::string& name) {
  zef::DravoSection s;
  s.dim_1 = dim;
  s.dim_2 = dim;
  s.element = zef::DravoElement::unsigned_short;
  s.pixels.resize(static_cast<std::size_t>(dim) * dim);
  for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<double>((i * 2654435761u) & 0xFFFF);
  const std::string bytes = zef::dravo_encode({&s, 1});
  g_data_offset = static_cast<std::int64_t>(bytes.size() - s.pixels.size() * 2);
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", name.c_str());
    std::exit(1);
  }
}

void BM_DravoRows(benchmark::State& state) {
  std::vector<float> data(static_cast<std::size_t>(dim) * rows);
  zef::Status status = zef::STATUS_GOOD;
  zef::ST_DEF_SYSTEM(status);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int retstat = 0;
    int xnumdat = 0;
    int ynumdat = 0;
    zef::ZEF_IN_DRAVO(dim, rows, 1, first_row, dim, first_row + rows - 1, g_file, retstat, xnumdat, ynumdat, data,
                      status);
    if (status != zef::STATUS_GOOD || retstat != 0 || ynumdat != rows) {
      state.SkipWithError("region read failed");
      break;
    }
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * block_bytes);
  // The reader's throughput as a fraction of the plain read's: at least 0.5 is the goal.
  const double seconds_per_read = seconds_since(start) / static_cast<double>(state.iterations());
  if (g_plain_seconds_per_read > 0.0) state.counters["vs_plain"] = g_plain_seconds_per_read / seconds_per_read;
}

void BM_PlainFread(benchmark::State& state) {
  std::vector<std::uint16_t> block(static_cast<std::size_t>(dim) * rows);
  const auto offset = static_cast<off_t>(g_data_offset + std::int64_t{first_row - 1} * dim * 2);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::FILE* f = std::fopen(g_file.c_str(), "rb");
    const bool ok = f != nullptr && fseeko(f, offset, SEEK_SET) == 0 &&
                    std::fread(block.data(), 1, block_bytes, f) == static_cast<std::size_t>(block_bytes);
    if (f != nullptr) std::fclose(f);
    if (!ok) {
      state.SkipWithError("fread failed");
      break;
    }
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * block_bytes);
  g_plain_seconds_per_read = seconds_since(start) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_PlainFread);
BENCHMARK(BM_DravoRows);

}  // namespace

int main(int argc, char** argv) {
  std::string folder = (std::filesystem::temp_directory_path() / "zef_bench_XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 1;
  g_file = folder + "/projection_2048.edf";
  make_projection(g_file);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
