#!/usr/bin/python3
"""Times the zef module on a data set that zef_darez has reconstructed, and
measures the extra memory of a call.

    python_bench.py FOLDER MODE REPEAT THREADS

FOLDER holds params.par (and the program's
sinogram files for MODE "memory"). MODE "files": read_projections and
reconstruct, the work of the program's run; MODE "memory": reconstruct
alone, from sinograms already in memory. Prints one line: the fastest of
REPEAT calls in seconds, then the peak resident memory added by one call
beyond its input (MiB), the size of its output (MiB) and whether the result
equals the program's volume byte for byte.
"""
import os
import sys
import time

import numpy as np

import zef


def status_mib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return float("nan")


def main(folder, mode, repeat, threads):
    os.chdir(folder)
    arguments = zef.read_projections("params.par", threads=threads)
    sinograms = arguments.pop("sinograms")
    best = None
    volume = None
    for _ in range(repeat):
        volume = None
        started = time.perf_counter()
        if mode == "files":
            read = zef.read_projections("params.par", threads=threads)
            volume = zef.reconstruct(read.pop("sinograms"), threads=threads, **read)
            del read
        else:
            volume = zef.reconstruct(sinograms, threads=threads, **arguments)
        elapsed = time.perf_counter() - started
        best = elapsed if best is None else min(best, elapsed)
    program = np.fromfile("volume.raw", dtype=np.float32).reshape(volume.shape)
    same = program.tobytes() == volume.tobytes()
    del volume, program
    # Peak extra memory of one reconstruct call: the high-water mark of the
    # resident set, reset just before the call (Linux: clear_refs 5), less
    # what was resident then.
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    before = status_mib("VmRSS")
    volume = zef.reconstruct(sinograms, threads=threads, **arguments)
    extra = status_mib("VmHWM") - before
    print(f"{best:.3f} {extra:.1f} {volume.nbytes / 1048576:.1f} {'identical' if same else 'DIFFERENT'}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
