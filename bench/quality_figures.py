#!/usr/bin/env python3
"""Figures of a reconstructed volume against the true volume of a zef_phantom
data set, for bench/quality.sh (standard library only).

    quality_figures.py FOLDER VOLUME FIGURE...

FOLDER holds params.par, truth.raw and truth.raw.info (and faults.txt for
ring figures); VOLUME is the reconstruction in it. Each FIGURE prints one
number:
    rings     ring contrast: the error averaged over the slices (the rings of
              a detector column are the same in every slice), then the
              standard deviation over annuli one voxel thick around the axis
              (radius 10 and more: the smallest hold too few voxels) of its mean
    ringfree  mean absolute error inside the disc, away (more than 3 voxels)
              from the radii of the faulty detector columns
    mae       mean absolute error over the object (true value not 0) in the disc
    noise     standard deviation of the reconstruction in the largest uniform
              region (voxels whose neighbours 3 voxels away share the value)
    edge      10-90 % width (voxels) of the body's right edge on the rows near
              the axis, each row aligned on its true edge
    cupping   mean near the centre (r < 0.2 R) minus mean near the edge
              (0.8 R < r < 0.95 R) of the disc, relative to the true value
"""
import array
import math
import sys
from collections import Counter


def keywords(path):
    values = {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) >= 3 and words[1] == "=":
                values[words[0]] = words[2]
    return values


def read_volume(path, count):
    data = array.array("f")
    with open(path, "rb") as f:
        data.frombytes(f.read())
    if sys.byteorder != "little":
        data.byteswap()
    if len(data) != count:
        sys.exit(f"{path}: {len(data)} values, expected {count}")
    return data


def main():
    folder, volume_name, figures = sys.argv[1], sys.argv[2], sys.argv[3:]
    p = keywords(f"{folder}/params.par")
    info = keywords(f"{folder}/truth.raw.info")
    nx, ny, nz = int(info["NUM_X"]), int(info["NUM_Y"]), int(info["NUM_Z"])
    sx, sy = int(p["START_VOXEL_1"]), int(p["START_VOXEL_2"])
    axis = float(p["ROTATION_AXIS_POSITION"])
    bins = int(p["NUM_IMAGE_1"]) if p.get("ROTATION_VERTICAL") == "YES" else int(p["NUM_IMAGE_2"])
    disc = min(axis - 0.501, bins - axis - 0.501) - 2.0
    recon = read_volume(f"{folder}/{volume_name}", nx * ny * nz)
    truth = read_volume(f"{folder}/truth.raw", nx * ny * nz)
    plane = nx * ny
    radius = [math.hypot(sx + i - 0.5 - axis, sy + j - 0.5 - axis) for j in range(ny) for i in range(nx)]
    inside = [k for k in range(plane) if radius[k] < disc]

    out = []
    for figure in figures:
        if figure == "rings":
            sums, counts = Counter(), Counter()
            for k in inside:
                a = int(radius[k])
                sums[a] += sum(recon[z * plane + k] - truth[z * plane + k] for z in range(nz))
                counts[a] += nz
            means = [sums[a] / counts[a] for a in counts if a >= 10]
            m = sum(means) / len(means)
            out.append(math.sqrt(sum((x - m) ** 2 for x in means) / len(means)))
        elif figure == "ringfree":
            radii = []
            with open(f"{folder}/faults.txt") as f:
                for line in f:
                    if not line.startswith("!"):
                        radii.append(abs(int(line.split()[0]) - 0.5 - axis))
            free = [k for k in inside if all(abs(radius[k] - r) > 3.0 for r in radii)]
            out.append(sum(abs(recon[z * plane + k] - truth[z * plane + k]) for z in range(nz) for k in free)
                       / (len(free) * nz))
        elif figure == "mae":
            s = n = 0
            for z in range(nz):
                for k in inside:
                    t = truth[z * plane + k]
                    if t != 0.0:
                        s += abs(recon[z * plane + k] - t)
                        n += 1
            out.append(s / n)
        elif figure == "noise":
            total = 0.0
            for z in range(nz):
                body = Counter(truth[z * plane + k] for k in inside if truth[z * plane + k] != 0.0).most_common(1)[0][0]
                values = []
                for k in inside:
                    i, j = k % nx, k // nx
                    if truth[z * plane + k] != body or not (3 <= i < nx - 3 and 3 <= j < ny - 3):
                        continue
                    if all(truth[z * plane + k + di + dj * nx] == body
                           for di in (-3, 0, 3) for dj in (-3, 0, 3)):
                        values.append(recon[z * plane + k])
                m = sum(values) / len(values)
                total += math.sqrt(sum((v - m) ** 2 for v in values) / len(values))
            out.append(total / nz)
        elif figure == "edge":
            profile = [0.0] * 41
            rows = 0
            centre_row = int(round(axis + 0.5 - sy))
            for z in range(nz):
                for j in range(centre_row - 8, centre_row + 9):
                    row = [truth[z * plane + j * nx + i] for i in range(nx)]
                    edge = max(i for i in range(nx) if row[i] != 0.0)  # last voxel of the body
                    if edge + 21 > nx or edge < 20:
                        continue
                    for d in range(-20, 21):
                        profile[d + 20] += recon[z * plane + j * nx + edge + d]
                    rows += 1
            profile = [v / rows for v in profile]
            high = sum(profile[5:15]) / 10
            low = sum(profile[28:38]) / 10

            def crossing(level):
                for d in range(15, 30):
                    a, b = profile[d], profile[d + 1]
                    if (a - level) * (b - level) <= 0 and a != b:
                        return d + (a - level) / (a - b)
                return float("nan")

            out.append(crossing(low + 0.1 * (high - low)) - crossing(low + 0.9 * (high - low)))
        elif figure == "cupping":
            true_value = Counter(truth[k] for k in inside).most_common(1)[0][0]
            centre = [recon[z * plane + k] for z in range(nz) for k in inside if radius[k] < 0.2 * disc]
            rim = [recon[z * plane + k] for z in range(nz) for k in inside if 0.8 * disc < radius[k] < 0.95 * disc]
            out.append((sum(centre) / len(centre) - sum(rim) / len(rim)) / true_value)
        else:
            sys.exit(f"unknown figure {figure}")
    print(" ".join(f"{v:.6g}" for v in out))


if __name__ == "__main__":
    main()
