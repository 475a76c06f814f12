#!/usr/bin/python3
"""Reconstructs one slice of an HDF5 scan with the zef module and shows it.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/hdf5_slice.py scan.h5 slice.png [ROW]

The scan is laid out as DXchange files are: /exchange/data (projections x
rows x columns, counts), /exchange/data_white and /exchange/data_dark (stacks
of flat and dark images), /exchange/theta (degrees). Optional attributes of
/exchange: pixel_size (micrometres, default 1.0) and center (the rotation
axis as a 0-based column, default the middle of a row). ROW is the detector
row to reconstruct (0-based, default the middle one).

The picture is written with matplotlib's Agg back end: no display is needed.
"""
import sys

import h5py
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import zef  # noqa: E402


def reconstruct_slice(path, row=None):
    """The slice of detector row ROW of the scan in PATH (cm^-1), and the row."""
    with h5py.File(path, "r") as scan:
        group = scan["exchange"]
        rows = group["data"].shape[1]
        row = rows // 2 if row is None else row
        # Only the one row of every projection is read from the file.
        counts = group["data"][:, row : row + 1, :].astype(np.float32)
        flat = group["data_white"][:, row : row + 1, :].mean(axis=0, dtype=np.float32)
        dark = group["data_dark"][:, row : row + 1, :].mean(axis=0, dtype=np.float32)
        theta = np.radians(np.asarray(group["theta"], dtype=np.float64))
        pixel_size = float(group.attrs.get("pixel_size", 1.0))
        columns = counts.shape[2]
        center_0_based = float(group.attrs.get("center", (columns - 1) / 2))
    corrected = zef.normalize(counts, flat, dark)
    lines = zef.minus_log(corrected)
    # Projections x 1 x columns -> 1 slice x projections x columns.
    sinogram = np.ascontiguousarray(lines.transpose(1, 0, 2))
    # The program counts bin k (1-based) as centred at k - 0.5: add 0.5 to a
    # 0-based centre.
    volume = zef.reconstruct(sinogram, theta, center_0_based + 0.5, filter="ramlak", pixel_size=pixel_size)
    return volume[0], row


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 1
    image, row = reconstruct_slice(argv[1], int(argv[3]) if len(argv) == 4 else None)
    figure, axes = plt.subplots(figsize=(6, 5))
    shown = axes.imshow(image, cmap="gray", origin="lower")
    axes.set_title(f"{argv[1]}: detector row {row}")
    axes.set_xlabel("column (voxels)")
    axes.set_ylabel("row (voxels)")
    figure.colorbar(shown, ax=axes, label="attenuation (cm$^{-1}$)")
    figure.savefig(argv[2], dpi=100)
    print(f"Slice of row {row}: {image.shape[0]} x {image.shape[1]} voxels, "
          f"values {image.min():.4g} to {image.max():.4g} cm^-1, written to {argv[2]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
