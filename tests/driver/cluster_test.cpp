// One run spread over the processes of an MPI job: the blocks of slices, and
// whole runs under the MPI launcher that must give the bytes of a run of one
// process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/cluster.hpp"
#include "driver/dataset.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

namespace fs = std::filesystem;
namespace ph = zef::phantom;
using test::Dataset;

TEST(SliceBlocks, ContiguousEvenAndInRankOrder) {
  const struct {
    int num_z;
    bool two_slices;
    int size;
    std::vector<SliceBlock> blocks;
  } cases[] = {
      {7, true, 2, {{0, 4}, {4, 3}}},             // pairs 2 + 2: the last block ends with the single slice
      {7, true, 3, {{0, 4}, {4, 2}, {6, 1}}},     // four pairs over three processes
      {8, true, 3, {{0, 4}, {4, 2}, {6, 2}}},
      {7, false, 3, {{0, 3}, {3, 2}, {5, 2}}},    // one at a time: 3 + 2 + 2
      {2, true, 3, {{0, 2}, {2, 0}, {2, 0}}},     // more processes than pairs: idle processes
      {1, false, 1, {{0, 1}}},
      {2048, true, 6, {{0, 342}, {342, 342}, {684, 342}, {1026, 342}, {1368, 340}, {1708, 340}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.num_z << " slices, " << c.size << " processes, two " << c.two_slices);
    std::int32_t next = 0;
    for (int rank = 0; rank < c.size; ++rank) {
      const SliceBlock block = zef_slice_block(c.num_z, c.two_slices, c.size, rank);
      EXPECT_EQ(block.first, c.blocks[std::size_t(rank)].first) << "rank " << rank;
      EXPECT_EQ(block.count, c.blocks[std::size_t(rank)].count) << "rank " << rank;
      if (block.count > 0) {
        EXPECT_EQ(block.first, next) << "blocks follow each other";
        if (c.two_slices) {
          EXPECT_EQ(block.first % 2, 0) << "pairs start where one process would start them";
        }
        next = block.first + block.count;
      }
    }
    EXPECT_EQ(next, c.num_z) << "every slice has a block";
  }
}

TEST(Cluster, WithoutALauncherTheJobIsOneProcess) {
  zef_cluster_start();
  EXPECT_EQ(zef_cluster().rank, 0);
  EXPECT_EQ(zef_cluster().size, 1);
  EXPECT_EQ(zef_cluster_first_failure(true), -1);
  EXPECT_EQ(zef_cluster_first_failure(false), 0);
  zef_cluster_finish();
}

#ifdef ZEF_MPIEXEC

// Runs the program under the MPI launcher with PROCESSES processes; with
// FILE_LIMIT_KIB, each process may write files of that many KiB at most (and
// a write beyond it fails instead of ending the process).
test::RunResult run_job(const Dataset& data, int processes, int file_limit_kib = 0) {
  std::string program = "'" ZEF_DAREZ_EXE "' '" + data.info.params_file + "'";
  if (file_limit_kib > 0)
    program = "bash -c 'trap \"\" XFSZ; ulimit -f " + std::to_string(file_limit_kib) + "; exec \"$0\" \"$1\"' " + program;
  const std::string command = "cd '" + data.dir.path().string() + "' && '" ZEF_MPIEXEC
                              "' --allow-run-as-root --oversubscribe -n " + std::to_string(processes) + " " +
                              program + " 2>&1";
  return test::run_command(command);
}

// Every output file of a run: the volume (or the files of its TIFF folder,
// as "folder/file"), its info file, the sinogram files.
std::map<std::string, std::string> outputs(const Dataset& data) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(data.dir.path())) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("volume.raw") && !name.starts_with("sino_")) continue;
    if (entry.is_directory()) {
      for (const auto& inner : fs::directory_iterator(entry.path()))
        files[name + "/" + inner.path().filename().string()] = test::read_file(inner.path().string());
    } else {
      files[name] = test::read_file(entry.path().string());
    }
  }
  return files;
}

struct JobCase {
  const char* name;
  int processes;
  ph::DatasetOptions options;
  bool sinograms;
  const char* line = "";  // a line the first process writes
  const char* keywords = "";  // lines added to the parameter file
};

class Job : public testing::TestWithParam<JobCase> {};

TEST_P(Job, GivesTheBytesOfOneProcess) {
  const JobCase& c = GetParam();
  const Dataset data(c.options);
  if (c.sinograms) data.set("OUTPUT_SINOGRAMS", "YES");
  test::write_file(data.params(), test::read_file(data.params()) + c.keywords);
  const test::RunResult single = data.run();
  ASSERT_EQ(single.exit_code, 0) << single.output;
  const auto expected = outputs(data);
  for (const auto& entry : expected) fs::remove(data.file(entry.first));

  const test::RunResult job = run_job(data, c.processes);
  ASSERT_EQ(job.exit_code, 0) << job.output;
  const auto written = outputs(data);
  ASSERT_EQ(written.size(), expected.size()) << job.output;
  for (const auto& [name, bytes] : expected) {
    const auto it = written.find(name);
    ASSERT_NE(it, written.end()) << name;
    EXPECT_TRUE(it->second == bytes) << name << " differs from the run of one process";
  }
  // One process writes the console lines; the others add nothing.
  EXPECT_EQ(job.output.find("Process "), std::string::npos) << job.output;
  EXPECT_NE(job.output.find("INFO: " + std::to_string(c.processes) + " processes share the"), std::string::npos);
  EXPECT_NE(job.output.find("INFO: ZEF_DAREZ V0.31 FINISHED"), std::string::npos);
  EXPECT_NE(job.output.find(c.line), std::string::npos) << job.output;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Job,
    testing::Values(
        // Seven small slices, reconstructed in pairs: the last block ends alone.
        JobCase{"odd_slices_in_pairs_on_2", 2, test::run_options(64, 7, 90, 64), false},
        JobCase{"odd_slices_in_pairs_on_3", 3, test::run_options(64, 7, 90, 64), true},
        // Two slices of 128 bins x 1100 projections fill the 1 MiB budget:
        // each process runs several passes.
        JobCase{"several_passes_each_on_2", 2, test::run_options(128, 8, 1100, 1), false, "INFO: Pass  2  of  2  passes\n"},
        JobCase{"horizontal_axis_on_3", 3, test::run_options(64, 5, 90, 64, ph::AxisOrientation::horizontal), false},
        // Each process writes the TIFF files of its own slices.
        JobCase{"tiff_files_on_3", 3, test::run_options(64, 7, 90, 64), false, "", "OUTPUT_FORMAT = TIFF\n"},
        // Every correction on: zinger neighbourhoods across the blocks' ends.
        JobCase{"every_correction_on_3", 3,
                [] {
                  ph::DatasetOptions o = test::run_options(64, 7, 90, 64);
                  o.gain_errors = 6;
                  o.dead_columns = true;
                  o.zingers = true;
                  o.noise = true;
                  return o;
                }(),
                true, "INFO: Removing rings from the sinograms (ALL)",
                "FILTER_TYPE = COSINE\nFILTER_CUTOFF = 0.7\nPADDING = EDGE\nRING_REMOVAL = ALL\n"
                "ZINGER_THRESHOLD = 0.2\n"}),
    [](const testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  std::function<void(const Dataset&)> spoil;
  int limit_slices;  // each process may write files of this many slices at most; 0 for no limit
  const char* line;  // a line the first process writes
};

class JobFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(JobFailure, EndsTheRunAndKeepsTheEarlierVolume) {
  const Dataset data(test::run_options(64, 7, 90, 64));
  const std::string earlier(2000, 'e');
  test::write_file(data.file("volume.raw").string(), earlier);
  test::write_file(data.file("volume.raw.info").string(), "earlier info");
  GetParam().spoil(data);
  const ph::VoxelRegion& r = data.info.region;
  const std::int64_t slice_bytes = std::int64_t{r.num_x()} * r.num_y() * 4;
  ASSERT_GT(slice_bytes, 1024);
  const int limit_kib = static_cast<int>(GetParam().limit_slices * slice_bytes / 1024 + 1);
  const test::RunResult job = run_job(data, 3, GetParam().limit_slices > 0 ? limit_kib : 0);
  EXPECT_NE(job.exit_code, 0) << job.output;
  EXPECT_EQ(job.output.find("FINISHED"), std::string::npos) << job.output;
  EXPECT_NE(job.output.find(GetParam().line), std::string::npos) << job.output;
  EXPECT_TRUE(test::read_file(data.file("volume.raw").string()) == earlier);
  EXPECT_EQ(test::read_file(data.file("volume.raw.info").string()), "earlier info");
  EXPECT_FALSE(fs::exists(data.file("volume.raw.partial")));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, JobFailure,
    testing::Values(
        // Every process reads every projection: all of them fail.
        FailureCase{"missing_projection", [](const Dataset& d) { fs::remove(d.file(d.info.projection_files[40])); },
                    0, "WARNING: Problem inputting from"},
        // The background holds only the first four rows: the processes of
        // slices 5 to 7 stop at once, the first one does not.
        FailureCase{"background_short_for_the_last_blocks",
                    [](const Dataset& d) {
                      const std::string name = d.file(d.info.background_file).string();
                      const std::string bytes = test::read_file(name);
                      const std::size_t pixels = bytes.size() - (bytes.find('}') + 2);
                      test::write_file(name, bytes.substr(0, bytes.size() - pixels * 3 / 7));
                    },
                    0, "Process 1: ERROR: Problem inputting background"},
        // The first process writes slices 1 to 4; the records of the later
        // blocks lie beyond the limit. Those processes end with a bad status,
        // the first one with a good one, and the volume must not take its
        // place.
        FailureCase{"records_of_the_last_blocks_not_written", [](const Dataset&) {}, 4,
                    "ERROR: The run failed in process 1 of 3: no earlier output file was replaced"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

#endif  // ZEF_MPIEXEC

}  // namespace
}  // namespace zef
