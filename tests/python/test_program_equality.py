"""The module gives the program's numbers: the sinograms it reads and the
volume it reconstructs are those of zef_darez, byte for byte."""
import numpy as np
import pytest

import zef
from conftest import make_dataset, read_edf

# Phantom options (and parameter lines) of each case; every one exercises
# another path of the reconstruction.
CASES = {
    "ramlak, linear": dict(extra=[]),
    "ramp, nearest": dict(extra=["--filter", "RAMP", "--oversampling", "1"]),
    "oversampled lines": dict(extra=["--oversampling", "3"]),
    "horizontal axis, float pixels": dict(extra=["--orientation", "horizontal", "--type", "float"]),
    "axis off centre, angle offset, odd slices": dict(slices=3, extra=["--axis", "30.5", "--angle-offset", "10"]),
    "changing flat field, several passes": dict(projections=60, extra=["--flat", "series", "--budget", "1"],
                                                bins=128),
    "slices of more than 850 x 850 voxels": dict(bins=860, slices=3, projections=24),
    "half acquisition of a full turn": dict(projections=120, extra=["--range", "360", "--axis", "8.2",
                                                                    "--half-acquisition"]),
}


@pytest.fixture(scope="module", params=list(CASES))
def case(request, tmp_path_factory):
    return make_dataset(tmp_path_factory.mktemp("case"), **CASES[request.param])


def same_bytes(a, b):
    return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()


def test_read_and_reconstruct_equal_the_program(case, in_folder):
    in_folder(case)
    arguments = zef.read_projections("params.par")
    assert same_bytes(arguments["sinograms"], case.sinograms())
    volume = zef.reconstruct(**arguments)
    assert volume.dtype == np.float32 and volume.flags.c_contiguous
    assert same_bytes(volume, case.volume(volume.shape))
    # From the program's own sinogram files, on one thread and on three.
    for threads in (1, 3):
        again = zef.reconstruct(case.sinograms(), arguments["angles"], arguments["center"], threads=threads,
                                **{k: v for k, v in arguments.items() if k not in ("sinograms", "angles", "center")})
        assert same_bytes(again, volume)


def test_normalize_and_minus_log_make_the_programs_sinograms(dataset):
    folder = dataset.folder
    slices, projections, bins = dataset.shape
    images = np.stack([read_edf(folder / f"proj_{i:04d}.edf") for i in range(projections)])
    dark = read_edf(folder / "dark.edf").astype(np.float32)
    flat = read_edf(folder / "flat.edf").astype(np.float32)
    corrected = zef.normalize(images, flat, dark)
    assert corrected.shape == images.shape and corrected.dtype == np.float32
    lines = zef.minus_log(corrected, scale=zef.sinogram_scale(7.5, projections))
    # Projections x rows x bins into slices x projections x bins.
    sinograms = np.ascontiguousarray(lines.transpose(1, 0, 2))
    assert same_bytes(sinograms, dataset.sinograms())


def test_normalize_removes_zingers_as_the_program_does(tmp_path):
    data = make_dataset(tmp_path, projections=360, extra=["--zingers"], settings=["ZINGER_THRESHOLD = 0.5"])
    folder = data.folder
    slices, projections, bins = data.shape
    images = np.stack([read_edf(folder / f"proj_{i:04d}.edf") for i in range(projections)])
    dark = read_edf(folder / "dark.edf").astype(np.float32)
    flat = read_edf(folder / "flat.edf").astype(np.float32)
    lines = zef.minus_log(zef.normalize(images, flat, dark, zinger_threshold=0.5),
                          scale=zef.sinogram_scale(7.5, projections))
    sinograms = np.ascontiguousarray(lines.transpose(1, 0, 2))
    assert same_bytes(sinograms, data.sinograms())
    # Without the threshold the zingers stay in the lines.
    plain = zef.minus_log(zef.normalize(images, flat, dark), scale=zef.sinogram_scale(7.5, projections))
    assert not same_bytes(np.ascontiguousarray(plain.transpose(1, 0, 2)), data.sinograms())


def test_pixel_size_scales_plain_line_integrals(dataset, in_folder):
    in_folder(dataset)
    arguments = zef.read_projections("params.par")
    plain = arguments.pop("sinograms") / np.float32(zef.sinogram_scale(7.5, dataset.shape[1]))
    volume = zef.reconstruct(plain.astype(np.float32), pixel_size=7.5, **arguments)
    program = dataset.volume(volume.shape)
    assert np.abs(volume - program).max() <= 1e-5 * np.abs(program).max()
    unscaled = zef.reconstruct(plain.astype(np.float32), **arguments)
    assert not np.allclose(unscaled, program)


def test_angles_of_their_own(dataset, in_folder):
    in_folder(dataset)
    arguments = zef.read_projections("params.par")
    sinograms, angles, center = arguments.pop("sinograms"), arguments.pop("angles"), arguments.pop("center")
    program = dataset.volume((sinograms.shape[0], 60, 60))  # the region 2..61 of the phantom
    truth = dataset.truth(program.shape)
    inside = truth > 0
    # The same angles in double precision from linspace: not the program's
    # single-precision steps, so taken as a list, with almost the same result.
    spaced = np.linspace(0.0, np.pi, sinograms.shape[1], endpoint=False)
    listed = zef.reconstruct(sinograms, spaced, center, **arguments)
    assert not np.array_equal(listed, program)
    assert np.abs(listed - program).max() <= 1e-4 * np.abs(program).max()
    # Every third projection left out: a list with gaps still reconstructs
    # the phantom, worse than all of them, far better than no angles.
    keep = np.arange(sinograms.shape[1]) % 3 != 1
    gappy = zef.reconstruct(np.ascontiguousarray(sinograms[:, keep]), angles[keep], center, **arguments)
    error_all = np.abs(program - truth)[inside].mean()
    error_gappy = np.abs(gappy * keep.size / keep.sum() - truth)[inside].mean()
    assert error_gappy < 3 * error_all
    assert error_gappy < 0.1 * np.abs(truth[inside]).mean()
