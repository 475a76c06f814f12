// Runs must never destroy what the user already has: an earlier volume
// survives every run that does not complete, an output never overwrites an
// input, and runs that cannot work are refused before anything is read.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "driver/child_process.hpp"
#include "driver/dataset.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

namespace fs = std::filesystem;
namespace ph = zef::phantom;
using test::Child;
using test::Dataset;

// One pass, quick.
ph::DatasetOptions small_options() { return test::run_options(64, 4, 90); }

// Three passes of two slices under a budget of 1 MiB (a sinogram of 128 bins
// and 1100 projections takes 0.54 MiB), each reading all 1100 projections:
// long enough to be interrupted or have a file taken away in the middle.
ph::DatasetOptions multi_pass_options() { return test::run_options(128, 6, 1100, 1); }

// Every file of a folder (not below it) with its bytes; links as "-> target".
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink())
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      files[name] = test::read_file(entry.path().string());
  }
  return files;
}

std::vector<std::string> partial_files(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".partial") names.push_back(entry.path().filename().string());
  return names;
}

// An earlier volume and info file of BYTES bytes, as a finished run would
// have left them (any content will do: they must come through unchanged).
struct Earlier {
  Earlier(const Dataset& data, std::int64_t bytes, const std::string& volume_file = "volume.raw")
      : volume_name(data.file(volume_file).string()), info_name(volume_name + ".info") {
    volume.resize(std::size_t(bytes));
    for (std::size_t i = 0; i < volume.size(); ++i) volume[i] = static_cast<char>(i * 7 + 3);
    info = "! ZEF_DAREZ VOLUME INFO FILE\nNUM_X = earlier\n";
    test::write_file(volume_name, volume);
    test::write_file(info_name, info);
  }
  void expect_unchanged() const {
    EXPECT_TRUE(test::read_file(volume_name) == volume) << "the earlier volume changed";
    EXPECT_EQ(test::read_file(info_name), info) << "the earlier info file changed";
  }
  std::string volume_name, info_name;
  std::string volume, info;
};

std::int64_t volume_bytes(const Dataset& data) {
  const ph::VoxelRegion& r = data.info.region;
  return std::int64_t{r.num_x()} * r.num_y() * r.num_z() * 4;
}

const char* const kept_line = "INFO: volume.raw was not replaced: the earlier file is kept unchanged\n";

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(SafeOutput, EarlierVolumeSurvivesARunThatFailsInItsSecondPass) {
  const Dataset data(multi_pass_options());
  const Earlier earlier(data, 1000);
  // A partial file that a killed run left behind is replaced, then removed.
  test::write_file(data.file("volume.raw.partial").string(), "left by a killed run");
  const std::string last = data.info.projection_files.back();

  Child run(data.dir.path(), {data.info.params_file});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("INFO: Pass  2  of  3  passes")) << run.output();
  fs::remove(data.file(last));
  EXPECT_EQ(run.wait(), 2) << run.output();
  const std::string& output = run.output();
  const auto pass_2 = output.find("INFO: Pass  2  of  3  passes");
  EXPECT_NE(output.find("WARNING: Problem inputting from\n         " + last + "\n", pass_2), std::string::npos)
      << output;
  EXPECT_TRUE(ends_with(output, kept_line)) << output;
  earlier.expect_unchanged();
  EXPECT_EQ(partial_files(data.dir.path()), std::vector<std::string>{});
}

// One pass of 24 slices from 1500 projections of 256 bins: reading takes a
// good part of a second, and ten slices several times that.
ph::DatasetOptions long_pass_options() { return test::run_options(256, 24, 1500); }

// A signal ends the run within a projection or a slice (pair): the line of
// the next stage never appears.
TEST(SafeOutput, InterruptsStopTheRunAndKeepTheEarlierVolume) {
  const Dataset data(long_pass_options());
  const Earlier earlier(data, volume_bytes(data) + 4096);
  const struct {
    int signal_number;
    const char* name;
    int exit_code;
    const char* at;     // the signal is sent when this line appears
    const char* never;  // a line that a run stopped in time never reaches
  } cases[] = {
      {SIGINT, "SIGINT", 130, "INFO: Inputting from proj_0000", "INFO: Filtering projections"},
      {SIGTERM, "SIGTERM", 143, "INFO: Reconstructing slice     1 ", "INFO: Reconstructing slice    11 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Child run(data.dir.path(), {data.info.params_file});
    ASSERT_TRUE(run.wait_for(c.at)) << run.output();
    run.signal(c.signal_number);
    EXPECT_EQ(run.wait(), c.exit_code) << run.output();
    EXPECT_NE(run.output().find(std::string("\nERROR: Run stopped by ") + c.name +
                                ": no earlier output file was replaced\n" + kept_line),
              std::string::npos)
        << run.output();
    EXPECT_TRUE(ends_with(run.output(), kept_line)) << run.output();
    EXPECT_EQ(run.output().find(c.never), std::string::npos) << "the run went on after the signal";
    earlier.expect_unchanged();
    EXPECT_EQ(partial_files(data.dir.path()), std::vector<std::string>{});
  }

  // Sinogram files of a finished pass are complete and stay in place; the line
  // says how many were replaced.
  {
    const Dataset sinograms(multi_pass_options());
    sinograms.set("OUTPUT_SINOGRAMS", "YES");
    sinograms.set("OUTPUT_RECONSTRUCTION", "NO");
    Child run(sinograms.dir.path(), {sinograms.info.params_file});
    ASSERT_TRUE(run.wait_for("INFO: Pass  2  of  3  passes")) << run.output();
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(), 130) << run.output();
    EXPECT_NE(run.output().find("\nERROR: Run stopped by SIGINT: only the 2 complete output files written before it "
                                "were replaced\n"),
              std::string::npos)
        << run.output();
    EXPECT_TRUE(fs::exists(sinograms.file("sino_0002.bin")));
    EXPECT_FALSE(fs::exists(sinograms.file("sino_0003.bin")));
    EXPECT_EQ(partial_files(sinograms.dir.path()), std::vector<std::string>{});
  }

  // A killed run cannot clean up: it leaves its partial file, and the earlier
  // volume all the same.
  Child run(data.dir.path(), {data.info.params_file});
  ASSERT_TRUE(run.wait_for("INFO: Reconstructing slice")) << run.output();
  run.signal(SIGKILL);
  EXPECT_EQ(run.wait(), 1000 + SIGKILL);
  EXPECT_EQ(partial_files(data.dir.path()), std::vector<std::string>{"volume.raw.partial"});
  earlier.expect_unchanged();
}

// A tmpfs of SIZE bytes mounted on FOLDER while it lives.
class Tmpfs {
 public:
  Tmpfs(const fs::path& folder, std::int64_t size) : folder_(folder) {
    fs::create_directories(folder);
    const std::string options = "size=" + std::to_string(size);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      error_ = std::strerror(errno);
  }
  ~Tmpfs() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string error_;
};

// Writes zeros into NAME until the file system is full.
void fill_up(const std::string& name) {
  std::FILE* out = std::fopen(name.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  const std::vector<char> block(4096, 0);
  while (std::fwrite(block.data(), 1, block.size(), out) == block.size() && std::fflush(out) == 0) {
  }
  std::fclose(out);
}

std::string mib(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f MiB", bytes / 1048576.0);
  return text;
}

TEST(SafeOutput, AFullDiscKeepsTheEarlierVolume) {
  const Dataset data(multi_pass_options());
  const std::int64_t bytes = volume_bytes(data);
  // Room for the earlier volume and the new one, but not for the filler too.
  const Tmpfs disc(data.file("disc"), 2 * bytes + 64 * 1024);
  if (!disc.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << disc.error() << ")";
  data.set("OUTPUT_FILE", "disc/volume.raw");
  const Earlier earlier(data, bytes, "disc/volume.raw");

  Child run(data.dir.path(), {data.info.params_file});
  ASSERT_TRUE(run.wait_for("INFO: Inputting from")) << run.output();
  fill_up(data.file("disc/filler").string());
  EXPECT_EQ(run.wait(), 2) << run.output();
  EXPECT_NE(run.output().find("ERROR: Problem writing slice 1 (record 1) of output file disc/volume.raw.partial: "),
            std::string::npos)
      << run.output();
  EXPECT_TRUE(ends_with(run.output(), "INFO: disc/volume.raw was not replaced: the earlier file is kept unchanged\n"))
      << run.output();
  earlier.expect_unchanged();
  EXPECT_EQ(partial_files(data.file("disc")), std::vector<std::string>{});
}

TEST(SafeOutput, OutputThatDoesNotFitIsRefusedBeforeReading) {
  const Dataset data(small_options());
  const Tmpfs disc(data.file("disc"), volume_bytes(data) / 2);
  if (!disc.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << disc.error() << ")";
  data.set("OUTPUT_FILE", "disc/volume.raw");
  struct statvfs space {};
  ASSERT_EQ(::statvfs(data.file("disc").c_str(), &space), 0);
  const double free_bytes = double(space.f_bavail) * double(space.f_frsize);

  const test::RunResult run = data.run();
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("\nERROR: Not enough free space in disc: the output needs " +
                            mib(double(volume_bytes(data))) + ", " + mib(free_bytes) + " are free\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Inputting"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(data.file("disc")));
}

// The volume and the sinogram files need room together on one file system,
// and each only its own on two.
TEST(SafeOutput, OutputsOnOneFileSystemNeedTheirRoomTogether) {
  const Dataset data(small_options());
  data.set("OUTPUT_SINOGRAMS", "YES");
  const double volume = double(volume_bytes(data));
  const double sinograms = 4.0 * 64 * 90 * 4;
  // Room for either output alone, not for both.
  const Tmpfs disc(data.file("disc"), std::int64_t(volume + sinograms) - 8192);
  if (!disc.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << disc.error() << ")";
  struct statvfs space {};
  ASSERT_EQ(::statvfs(data.file("disc").c_str(), &space), 0);
  const double free_bytes = double(space.f_bavail) * double(space.f_frsize);
  ASSERT_GT(free_bytes, std::max(volume, sinograms));
  ASSERT_LT(free_bytes, volume + sinograms);

  // Both on the disc: the run works in it, its inputs one folder up.
  data.set("FILE_PREFIX", "../proj_");
  data.set("BACKGROUND_FILE", "../dark.edf");
  data.set("FLATFIELD_FILE", "../flat.edf");
  const test::RunResult together = test::run_program(data.file("disc"), {"../" + data.info.params_file});
  EXPECT_EQ(together.exit_code, 1) << together.output;
  EXPECT_NE(together.output.find("\nERROR: Not enough free space in .: the output needs " + mib(volume + sinograms) +
                                 ", " + mib(free_bytes) + " are free\n"),
            std::string::npos)
      << together.output;
  EXPECT_TRUE(fs::is_empty(data.file("disc")));

  // The volume on the disc, the sinogram files in the working folder.
  data.set("FILE_PREFIX", "proj_");
  data.set("BACKGROUND_FILE", "dark.edf");
  data.set("FLATFIELD_FILE", "flat.edf");
  data.set("OUTPUT_FILE", "disc/volume.raw");
  const test::RunResult apart = data.run();
  EXPECT_EQ(apart.exit_code, 0) << apart.output;
  EXPECT_TRUE(fs::exists(data.file("disc/volume.raw")));
  EXPECT_TRUE(fs::exists(data.file("sino_0004.bin")));
}

// Parameter sets refused before any projection is read: one "ERROR: " line,
// exit code 1, and every file of the folder as it was.
struct RefusedCase {
  const char* name;
  std::function<void(const Dataset&)> change;
  std::function<std::string(const Dataset&)> line;
  ph::DatasetOptions options = small_options();
};

// 25 projections with a flat field every 10: flats 0, 10, 20 and, where the
// series ends, 30 (which the test renames to 25).
ph::DatasetOptions flat_series_options() {
  ph::DatasetOptions o = test::run_options(32, 2, 25);
  o.flat_mode = ph::FlatMode::series;
  o.flat_interval = 10;
  return o;
}

class RefusedBeforeReading : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBeforeReading, OneErrorLineAndNothingTouched) {
  const RefusedCase& c = GetParam();
  const Dataset data(c.options);
  c.change(data);
  const auto before = snapshot(data.dir.path());
  const test::RunResult run = data.run();
  EXPECT_EQ(run.exit_code, 1) << run.output;
  const std::string line = "ERROR: " + c.line(data) + "\n";
  const auto at = run.output.find("\n" + line);
  EXPECT_NE(at, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("ERROR: ", at + 2), std::string::npos) << "one line only:\n" << run.output;
  EXPECT_EQ(run.output.find("Inputting"), std::string::npos) << run.output;
  EXPECT_TRUE(snapshot(data.dir.path()) == before) << "a file of the folder changed, or one was added";
}

std::string same_as(const std::string& what, const std::string& input) {
  return what + "the same file as " + input + "; an output must not overwrite an input";
}

void set_output(const Dataset& d, const std::string& name) { d.set("OUTPUT_FILE", name); }

INSTANTIATE_TEST_SUITE_P(
    Runs, RefusedBeforeReading,
    testing::Values(
        RefusedCase{"output_is_a_projection",
                    [](const Dataset& d) { set_output(d, d.info.projection_files[3]); },
                    [](const Dataset& d) {
                      return "OUTPUT_FILE = " + d.info.projection_files[3] + ": " +
                             same_as("", "the projection file " + d.info.projection_files[3]);
                    }},
        RefusedCase{"output_is_a_projection_through_dot",
                    [](const Dataset& d) { set_output(d, "./" + d.info.projection_files[0]); },
                    [](const Dataset& d) {
                      return "OUTPUT_FILE = ./" + d.info.projection_files[0] + ": " +
                             same_as("", "the projection file " + d.info.projection_files[0]);
                    }},
        RefusedCase{"output_is_the_background", [](const Dataset& d) { set_output(d, "dark.edf"); },
                    [](const Dataset&) { return "OUTPUT_FILE = dark.edf: " + same_as("", "the background file dark.edf"); }},
        RefusedCase{"output_is_the_flat_field",
                    [](const Dataset& d) { set_output(d, d.info.flat_files[0]); },
                    [](const Dataset& d) {
                      return "OUTPUT_FILE = " + d.info.flat_files[0] + ": " +
                             same_as("", "the flat-field file " + d.info.flat_files[0]);
                    }},
        RefusedCase{"output_is_the_parameter_file", [](const Dataset& d) { set_output(d, "params.par"); },
                    [](const Dataset&) { return "OUTPUT_FILE = params.par: " + same_as("", "the parameter file params.par"); }},
        RefusedCase{"output_is_a_link_to_a_projection",
                    [](const Dataset& d) {
                      fs::create_symlink(d.info.projection_files[7], d.file("link.raw"));
                      set_output(d, "link.raw");
                    },
                    [](const Dataset& d) {
                      return "OUTPUT_FILE = link.raw: " + same_as("", "the projection file " + d.info.projection_files[7]);
                    }},
        RefusedCase{"info_file_is_a_link_to_the_background",
                    [](const Dataset& d) { fs::create_symlink("dark.edf", d.file("volume.raw.info")); },
                    [](const Dataset&) {
                      return "OUTPUT_FILE = volume.raw: " +
                             same_as("its info file volume.raw.info is ", "the background file dark.edf");
                    }},
        RefusedCase{"partial_file_is_a_projection",
                    [](const Dataset& d) {
                      fs::create_symlink("vol", d.file("link.raw"));
                      fs::rename(d.file(d.info.projection_files[2]), d.file("vol.partial"));
                      fs::create_symlink("vol.partial", d.file(d.info.projection_files[2]));
                      set_output(d, "link.raw");
                    },
                    [](const Dataset& d) {
                      return "OUTPUT_FILE = link.raw: " +
                             same_as("its temporary file vol.partial is ",
                                     "the projection file " + d.info.projection_files[2]);
                    }},
        RefusedCase{"sinogram_file_is_a_link_to_the_background",
                    [](const Dataset& d) {
                      d.set("OUTPUT_SINOGRAMS", "YES");
                      fs::create_symlink("dark.edf", d.file("sino_0002.bin"));
                    },
                    [](const Dataset&) {
                      return "OUTPUT_SINOGRAMS = YES: " +
                             same_as("the sinogram file sino_0002.bin is ", "the background file dark.edf");
                    }},
        // The series ends on 25, not on a multiple of the interval: its
        // last flat field, read for projections 20 .. 24, is an input too.
        RefusedCase{"output_is_the_last_flat_field_of_a_series_that_ends_between_intervals",
                    [](const Dataset& d) {
                      fs::rename(d.file("flat_0030.edf"), d.file("flat_0025.edf"));
                      d.set("FF_NUM_LAST_IMAGE", "25");
                      set_output(d, "flat_0025.edf");
                    },
                    [](const Dataset&) {
                      return "OUTPUT_FILE = flat_0025.edf: " + same_as("", "the flat-field file flat_0025.edf");
                    },
                    flat_series_options()},
        RefusedCase{"output_is_a_sinogram_file",
                    [](const Dataset& d) {
                      d.set("OUTPUT_SINOGRAMS", "YES");
                      set_output(d, "sino_0003.bin");
                    },
                    [](const Dataset&) {
                      return std::string("OUTPUT_SINOGRAMS = YES: the sinogram file sino_0003.bin is the same file as "
                                         "OUTPUT_FILE = sino_0003.bin; an output must not overwrite another output");
                    }},
        RefusedCase{"axis_outside_the_line", [](const Dataset& d) { d.set("ROTATION_AXIS_POSITION", "0.0"); },
                    [](const Dataset&) {
                      return std::string("ROTATION_AXIS_POSITION = 0: the axis must lie inside the sinogram line of "
                                         "64 pixels (NUM_IMAGE_1); no voxel can be reconstructed");
                    }},
        RefusedCase{"angle_step_zero", [](const Dataset& d) { d.set("ANGLE_BETWEEN_PROJECTIONS", "0"); },
                    [](const Dataset&) {
                      return std::string(
                          "ANGLE_BETWEEN_PROJECTIONS = 0: the projections must advance by a finite angle that is not "
                          "zero");
                    }}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(SafeOutput, RegularFilesAreReplacedDevicesAndFifosWrittenInPlace) {
  const Dataset data(small_options());
  // An earlier, longer volume and a partial file that a killed run left.
  test::write_file(data.file("volume.raw").string(), std::string(std::size_t(volume_bytes(data)) + 4096, 'x'));
  test::write_file(data.file("volume.raw.partial").string(), "left by a killed run");
  const test::RunResult regular = data.run();
  ASSERT_EQ(regular.exit_code, 0) << regular.output;
  const std::string volume = data.volume();
  EXPECT_EQ(std::int64_t(volume.size()), volume_bytes(data));
  EXPECT_EQ(volume.find("xxxx"), std::string::npos);
  EXPECT_EQ(partial_files(data.dir.path()), std::vector<std::string>{});

  // A character device made in the test's own folder (the null device's
  // numbers), never the system's own.
  if (::mknod(data.file("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    data.set("OUTPUT_FILE", "device");
    const test::RunResult run = data.run();
    EXPECT_EQ(run.exit_code, 0) << run.output;
    struct stat info {};
    ASSERT_EQ(::lstat(data.file("device").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device was replaced";
    EXPECT_EQ(partial_files(data.dir.path()), std::vector<std::string>{});
  } else {
    std::printf("Skipping the character device: mknod failed (%s)\n", std::strerror(errno));
  }

  // A FIFO takes the records one after the other.
  ASSERT_EQ(::mkfifo(data.file("fifo").c_str(), 0666), 0);
  data.set("OUTPUT_FILE", "fifo");
  std::string received;
  std::thread reader([&] { received = test::read_file(data.file("fifo").string()); });
  const test::RunResult run = data.run();
  reader.join();
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(received == volume) << "the FIFO received " << received.size() << " bytes of " << volume.size();
  struct stat info {};
  ASSERT_EQ(::lstat(data.file("fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A relative link leads from the folder that holds it, not from the working
// folder: "sub/link.raw -> old.raw" replaces sub/old.raw.
TEST(SafeOutput, ALinkAsOutputReplacesItsTargetAndStays) {
  const Dataset data(small_options());
  const test::RunResult first = data.run();
  ASSERT_EQ(first.exit_code, 0) << first.output;
  const std::string volume = data.volume();
  const struct {
    const char* link;
    const char* leads_to;  // as the link holds it
    const char* target;    // from the working folder
  } cases[] = {
      {"link.raw", "store/old.raw", "store/old.raw"},
      {"sub/link.raw", "old.raw", "sub/old.raw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fs::create_directories(data.file(c.target).parent_path());
    fs::create_directories(data.file(c.link).parent_path());
    test::write_file(data.file(c.target).string(), "an earlier volume");
    fs::create_symlink(c.leads_to, data.file(c.link));
    data.set("OUTPUT_FILE", c.link);
    const test::RunResult run = data.run();
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(fs::is_symlink(data.file(c.link)));
    EXPECT_TRUE(test::read_file(data.file(c.target).string()) == volume);
    EXPECT_EQ(partial_files(data.file(c.target).parent_path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(data.file(c.leads_to)) && c.leads_to != std::string(c.target))
        << "the link was followed from the working folder";
  }
}

// The new volume and info file keep the permissions of the files they
// replace; new files get the usual ones.
TEST(SafeOutput, AReplacedVolumeKeepsThePermissionsOfTheEarlierFile) {
  const Dataset data(small_options());
  const Earlier earlier(data, 100);
  fs::permissions(data.file("volume.raw"), fs::perms(0604));
  fs::permissions(data.file("volume.raw.info"), fs::perms(0640));
  const test::RunResult run = data.run();
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(std::int64_t(data.volume().size()), volume_bytes(data));
  EXPECT_EQ(fs::status(data.file("volume.raw")).permissions(), fs::perms(0604));
  EXPECT_EQ(fs::status(data.file("volume.raw.info")).permissions(), fs::perms(0640));
}

// A disc that fails to flush the volume at its end (every fsync fails, as on
// a failing disc or network file system): the run fails and the earlier
// volume stays.
TEST(SafeOutput, AFailingFlushAtTheEndKeepsTheEarlierVolume) {
  const Dataset data(small_options());
  const Earlier earlier(data, volume_bytes(data) + 4096);
  // The sanitizers' runtime wants to be loaded first; this library does not
  // mind where it is.
  const test::RunResult run = test::run_command(
      "cd '" + data.dir.path().string() + "' && LD_PRELOAD='" ZEF_FAILING_FSYNC
      "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" '" ZEF_DAREZ_EXE "' '" +
      data.info.params_file + "'");
  EXPECT_EQ(run.exit_code, 2) << run.output;
  EXPECT_NE(run.output.find("ERROR: Problem closing output file volume.raw.partial: Input/output error\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("FINISHED"), std::string::npos) << run.output;
  EXPECT_TRUE(ends_with(run.output, kept_line)) << run.output;
  earlier.expect_unchanged();
  EXPECT_EQ(partial_files(data.dir.path()), std::vector<std::string>{});
}

// A FIFO whose other end never comes (no reader of an output, no writer of
// the parameter file) holds no run against SIGTERM, and one whose reader
// comes takes the volume.
TEST(SafeOutput, AFifoWithoutItsOtherEndHoldsNoRunAgainstASignal) {
  const Dataset data(small_options());
  ASSERT_EQ(::mkfifo(data.file("fifo").c_str(), 0666), 0);
  const std::string parameters = test::read_file(data.params());
  test::write_file(data.file("to_fifo.par").string(),
                   std::regex_replace(parameters, std::regex("\nOUTPUT_FILE = [^\n]*"), "\nOUTPUT_FILE = fifo"));
  test::write_file(data.file("pictures.par").string(),
                   std::regex_replace(parameters, std::regex("\nDISPLAY_GRAPHICS = [^\n]*"), "\nDISPLAY_GRAPHICS = YES"));
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"OUTPUT_FILE a FIFO without a reader", {"to_fifo.par"}},
      {"the parameter file a FIFO without a writer", {"fifo"}},
      {"-PS a FIFO without a reader", {"pictures.par", "-PNG", "pictures", "-PS", "fifo"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Child run(data.dir.path(), c.args);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.catches(SIGTERM)) << run.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(run.running()) << run.output();
    run.signal(SIGTERM);
    // A run that does not stop within 2 s fails the test (and is killed).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (run.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool stopped = !run.running();
    if (!stopped) run.signal(SIGKILL);
    EXPECT_TRUE(stopped) << "SIGTERM did not stop the run";
    if (stopped) {
      EXPECT_EQ(run.wait(), 143) << run.output();
      EXPECT_NE(run.output().find("ERROR: Run stopped by SIGTERM"), std::string::npos) << run.output();
    } else {
      run.wait();
    }
  }
}

TEST(SafeOutput, APipeShowsTheLinesWhileTheRunGoesOn) {
  const Dataset data(multi_pass_options());
  Child run(data.dir.path(), {data.info.params_file});
  ASSERT_TRUE(run.wait_for("INFO: Inputting from")) << run.output();
  EXPECT_TRUE(run.running()) << "the line arrived only when the run ended";
  EXPECT_EQ(run.wait(), 0) << run.output();
}

}  // namespace
}  // namespace zef
