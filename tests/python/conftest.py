"""Fixtures of the module's tests: data sets made by zef_phantom and
reconstructed by zef_darez, whose paths CTest passes in the environment."""
import os
import pathlib
import subprocess

import numpy as np
import pytest


def tool(name):
    path = os.environ.get(name)
    if not path:
        pytest.skip(f"{name} is not set (the tests are run by CTest)")
    return path


def read_edf(path):
    """The pixels of a keyword-header image as the phantom writes them."""
    raw = pathlib.Path(path).read_bytes()
    header = raw[: raw.index(b"}") + 1].decode("ascii")
    fields = {}
    for item in header.strip("{}").split(";"):
        if "=" in item:
            key, value = item.split("=", 1)
            fields[key.strip()] = value.strip()
    order = "<" if fields["ByteOrder"] == "LowByteFirst" else ">"
    kind = {"UnsignedShort": "u2", "FloatValue": "f4", "Float": "f4"}[fields["DataType"]]
    shape = (int(fields["Dim_2"]), int(fields["Dim_1"]))
    size = int(fields["Size"])
    return np.frombuffer(raw[-size:], dtype=order + kind).reshape(shape)


class DataSet:
    """A phantom data set in FOLDER, reconstructed by the program."""

    def __init__(self, folder, slices, projections, bins):
        self.folder = pathlib.Path(folder)
        self.parameters = self.folder / "params.par"
        self.shape = (slices, projections, bins)

    def volume(self, shape):
        return np.fromfile(self.folder / "volume.raw", dtype=np.float32).reshape(shape)

    def truth(self, shape):
        return np.fromfile(self.folder / "truth.raw", dtype=np.float32).reshape(shape)

    def sinograms(self):
        slices, projections, bins = self.shape
        return np.stack([
            np.fromfile(self.folder / f"sino_{s:04d}.bin", dtype=np.float32).reshape(projections, bins)
            for s in range(1, slices + 1)])


def make_dataset(folder, bins=64, slices=5, projections=90, extra=(), settings=()):
    """Runs zef_phantom (options EXTRA) and zef_darez (sinogram files on, with
    the parameter lines SETTINGS added) inside FOLDER."""
    folder = pathlib.Path(folder)
    subprocess.run([tool("ZEF_PHANTOM"), "--out", str(folder), "--bins", str(bins), "--slices", str(slices),
                    "--projections", str(projections), *extra], check=True, capture_output=True)
    with open(folder / "params.par", "a") as file:
        file.write("OUTPUT_SINOGRAMS = YES\n")
        for line in settings:
            file.write(line + "\n")
    run = subprocess.run([tool("ZEF_DAREZ"), "params.par"], cwd=folder, capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    return DataSet(folder, slices, projections, bins)


@pytest.fixture(scope="session")
def dataset(tmp_path_factory):
    return make_dataset(tmp_path_factory.mktemp("phantom"))


@pytest.fixture
def in_folder(monkeypatch):
    """Changes into a data set's folder for the duration of a test (the
    parameter file names its files relative to it)."""
    def change(data):
        monkeypatch.chdir(data.folder)
        return data
    return change
