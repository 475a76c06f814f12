// Figures of a gridding volume beside a direct volume of the same data set,
// against the phantom's true volume:
//   gridding_quality truth.raw direct.raw gridding.raw
// prints, for each method, the mean absolute error (voxels where the direct
// volume is not 0 and the truth is not 0) and the mean 10-90 % width of the
// sharp edges, and the root-mean-square difference between the two methods
// inside the reconstructed disc as a percentage of the truth's attenuation
// range. An edge is a place in a row where the truth steps by at least a
// fifth of its range and is constant for 4 voxels on either side. Beside
// the widths: the mean of the gridding's width less the direct method's,
// edge by edge, and its standard error (on noisy data the widths move with
// the noise at each edge). Then the 10-90 % width of the edges' mean
// profile (each profile scaled so that the truth steps from 0 to 1), which
// noise moves far less, for each method, and the gridding's less the direct
// method's with its spread over the slices (jackknife).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include "phantom/compare.hpp"

namespace ph = zef::phantom;

namespace {

constexpr int SIDE = 4;  // voxels of an edge's profile on either side

// A sharp edge of the truth along a row: between voxels X - 1 and X of the
// row that starts at ROW (slice Z), from LOW to HIGH.
struct Edge {
  int z;
  std::size_t row;
  int x;
  float low, high;
};

std::vector<Edge> find_edges(const std::vector<float>& truth, const ph::VolumeDims& d, float range) {
  std::vector<Edge> edges;
  for (int z = 0; z < d.num_z; ++z)
    for (int y = 0; y < d.num_y; ++y) {
      const std::size_t row = (std::size_t(z) * std::size_t(d.num_y) + std::size_t(y)) * std::size_t(d.num_x);
      for (int x = SIDE; x + SIDE < d.num_x; ++x) {
        const float low = truth[row + std::size_t(x - 1)], high = truth[row + std::size_t(x)];
        if (std::abs(high - low) < 0.2f * range) continue;
        bool flat = true;
        for (int k = 1; k <= SIDE; ++k)
          flat = flat && truth[row + std::size_t(x - k)] == low && truth[row + std::size_t(x + k - 1)] == high;
        if (flat) edges.push_back({z, row, x, low, high});
      }
    }
  return edges;
}

// An edge's profile in VOLUME: the voxels X - SIDE .. X + SIDE - 1; false
// where the volume is 0 at either end (outside the reconstructed disc).
using Profile = std::array<double, 2 * SIDE>;
bool profile_of(const Edge& e, const std::vector<float>& volume, Profile& profile) {
  if (volume[e.row + std::size_t(e.x - SIDE)] == 0.0f || volume[e.row + std::size_t(e.x + SIDE - 1)] == 0.0f)
    return false;
  for (int k = 0; k < 2 * SIDE; ++k) profile[std::size_t(k)] = volume[e.row + std::size_t(e.x - SIDE + k)];
  return true;
}

// The distance (voxels) between the first places where PROFILE crosses 10 %
// and 90 % of the way from A to B; NaN where it does not cross both.
double width_10_90(const Profile& profile, double a, double b) {
  double crossing[2] = {std::nan(""), std::nan("")};
  for (int f = 0; f < 2; ++f) {
    const double level = a + (f == 0 ? 0.1 : 0.9) * (b - a);
    for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
      const double u = profile[k], v = profile[k + 1];
      if ((u - level) * (v - level) <= 0.0 && u != v) {
        crossing[f] = double(k) + (level - u) / (v - u);
        break;
      }
    }
  }
  return std::abs(crossing[1] - crossing[0]);
}

// The 10-90 % width of VOLUME across each edge, from the profile's own ends,
// in the order of the edges; NaN where it is not found.
std::vector<double> edge_widths(const std::vector<Edge>& edges, const std::vector<float>& volume) {
  std::vector<double> widths;
  Profile profile;
  for (const Edge& e : edges)
    widths.push_back(profile_of(e, volume, profile) ? width_10_90(profile, profile.front(), profile.back())
                                                    : std::nan(""));
  return widths;
}

// The mean profile across the edges, each profile scaled so that the truth
// steps from 0 to 1: its sum and its count for each slice apart, so that
// its spread over the slices can be taken.
std::vector<std::pair<Profile, int>> edge_profiles(const std::vector<Edge>& edges, const std::vector<float>& volume,
                                                   int slices) {
  std::vector<std::pair<Profile, int>> sums(std::size_t(slices), {Profile{}, 0});
  Profile profile;
  for (const Edge& e : edges) {
    if (!profile_of(e, volume, profile)) continue;
    auto& [sum, count] = sums[std::size_t(e.z)];
    for (std::size_t k = 0; k < profile.size(); ++k) sum[k] += (profile[k] - e.low) / (double(e.high) - e.low);
    ++count;
  }
  return sums;
}

// The 10-90 % width of the mean of the profiles of the slices other than
// SKIP (-1: all of them); NaN where it is not found.
double profile_width(const std::vector<std::pair<Profile, int>>& sums, int skip) {
  Profile mean{};
  int count = 0;
  for (std::size_t z = 0; z < sums.size(); ++z) {
    if (int(z) == skip) continue;
    for (std::size_t k = 0; k < mean.size(); ++k) mean[k] += sums[z].first[k];
    count += sums[z].second;
  }
  if (count == 0) return std::nan("");
  for (double& v : mean) v /= count;
  return width_10_90(mean, 0.0, 1.0);
}

// The mean of VALUES that are not NaN, their count, and the sum of their
// squared deviations from that mean.
struct Spread {
  double mean = 0.0;
  int count = 0;
  double squares = 0.0;
};
Spread spread_of(const std::vector<double>& values) {
  Spread s;
  for (const double v : values)
    if (!std::isnan(v)) s.mean += v, ++s.count;
  if (s.count == 0) return s;
  s.mean /= s.count;
  for (const double v : values)
    if (!std::isnan(v)) s.squares += (v - s.mean) * (v - s.mean);
  return s;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gridding_quality truth.raw direct.raw gridding.raw\n");
    return 1;
  }
  const ph::VolumeDims dims = ph::read_volume_info(std::string(argv[1]) + ".info");
  const std::vector<float> truth = ph::read_volume(argv[1], dims);
  const std::vector<float> direct = ph::read_volume(argv[2], dims);
  const std::vector<float> gridding = ph::read_volume(argv[3], dims);
  const auto [low, high] = std::minmax_element(truth.begin(), truth.end());
  const float range = *high - *low;
  double difference = 0.0, error_direct = 0.0, error_gridding = 0.0;
  std::size_t disc = 0, object = 0;
  for (std::size_t v = 0; v < truth.size(); ++v) {
    if (direct[v] == 0.0f) continue;
    ++disc;
    difference += (double(gridding[v]) - direct[v]) * (double(gridding[v]) - direct[v]);
    if (truth[v] == 0.0f) continue;
    ++object;
    error_direct += std::abs(double(direct[v]) - truth[v]);
    error_gridding += std::abs(double(gridding[v]) - truth[v]);
  }
  const std::vector<Edge> edges_of_truth = find_edges(truth, dims, range);
  const std::vector<double> widths_direct = edge_widths(edges_of_truth, direct);
  const std::vector<double> widths_gridding = edge_widths(edges_of_truth, gridding);
  const Spread direct_widths = spread_of(widths_direct);
  const double width_direct = direct_widths.mean, width_gridding = spread_of(widths_gridding).mean;
  const int edges = direct_widths.count;
  // The gridding's width less the direct method's, edge by edge where both
  // are found: its mean and the standard error of that mean.
  std::vector<double> deltas(widths_direct.size());
  for (std::size_t e = 0; e < deltas.size(); ++e) deltas[e] = widths_gridding[e] - widths_direct[e];
  const Spread delta = spread_of(deltas);
  const double delta_error =
      delta.count > 1 ? std::sqrt(delta.squares / (delta.count - 1) / delta.count) : 0.0;
  // The width of the mean profile, and the spread of the gridding's less
  // the direct method's over the slices (jackknife).
  const auto profiles_direct = edge_profiles(edges_of_truth, direct, dims.num_z);
  const auto profiles_gridding = edge_profiles(edges_of_truth, gridding, dims.num_z);
  const double profile_direct = profile_width(profiles_direct, -1);
  const double profile_gridding = profile_width(profiles_gridding, -1);
  std::vector<double> leave_one_out(std::size_t(dims.num_z));
  for (int z = 0; z < dims.num_z; ++z)
    leave_one_out[std::size_t(z)] = profile_width(profiles_gridding, z) - profile_width(profiles_direct, z);
  const Spread jack = spread_of(leave_one_out);
  const double jack_error = jack.count > 1 ? std::sqrt(double(jack.count - 1) / jack.count * jack.squares) : 0.0;
  std::printf("MAE direct %.5f gridding %.5f (ratio %.3f); RMS gridding-direct %.3f %% of the range %.3g; "
              "edge 10-90 %% direct %.3f gridding %.3f voxels (%d edges; gridding - direct %+.3f +- %.3f)\n",
              error_direct / double(object), error_gridding / double(object), error_gridding / error_direct,
              100.0 * std::sqrt(difference / double(disc)) / range, double(range), width_direct, width_gridding,
              edges, delta.mean, delta_error);
  std::printf("    mean edge profile 10-90 %% direct %.3f gridding %.3f voxels (gridding - direct %+.3f +- %.3f)\n",
              profile_direct, profile_gridding, profile_gridding - profile_direct, jack_error);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "gridding_quality: %s\n", e.what());
  return 1;
}
