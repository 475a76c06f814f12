"""The example script reads an HDF5 scan written from a phantom data set,
reconstructs a slice as the program does and draws it without a display."""
import os
import pathlib
import runpy
import subprocess
import sys

import h5py
import numpy as np
import pytest

from conftest import read_edf

EXAMPLE = pathlib.Path(os.environ.get("ZEF_EXAMPLES", pathlib.Path(__file__).parents[2] / "examples")) / "hdf5_slice.py"


@pytest.fixture(scope="module")
def scan(dataset, tmp_path_factory):
    """The phantom's projections, flat and dark as a DXchange-style file."""
    slices, projections, bins = dataset.shape
    path = tmp_path_factory.mktemp("scan") / "scan.h5"
    with h5py.File(path, "w") as file:
        group = file.create_group("exchange")
        group["data"] = np.stack([read_edf(dataset.folder / f"proj_{i:04d}.edf") for i in range(projections)])
        group["data_white"] = np.stack([read_edf(dataset.folder / "flat.edf")] * 2)
        group["data_dark"] = np.stack([read_edf(dataset.folder / "dark.edf")] * 3)
        group["theta"] = np.arange(projections) * (180.0 / projections)
        group.attrs["pixel_size"] = 7.5
        group.attrs["center"] = bins / 2 - 0.5
    return path


def test_example_draws_the_programs_slice(dataset, scan, tmp_path):
    picture = tmp_path / "slice.png"
    environment = dict(os.environ, MPLBACKEND="Agg")
    environment.pop("DISPLAY", None)
    run = subprocess.run([sys.executable, str(EXAMPLE), str(scan), str(picture), "2"], env=environment,
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "Slice of row 2: 64 x 64 voxels" in run.stdout
    import matplotlib.image
    pixels = matplotlib.image.imread(picture)
    assert pixels.shape[:2] == (500, 600)
    assert pixels.std() > 0.05  # a picture, not a blank page

    # The same slice in memory: the program's volume (region 2..61) within
    # the rounding of the module's own scaling and the degrees' conversion.
    example = runpy.run_path(str(EXAMPLE), run_name="hdf5_slice")
    image, row = example["reconstruct_slice"](scan, 2)
    program = dataset.volume((dataset.shape[0], 60, 60))[row]
    assert np.abs(image[1:61, 1:61] - program).max() <= 1e-4 * np.abs(program).max()
