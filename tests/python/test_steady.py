"""Long sessions: Ctrl-C stops a long call with KeyboardInterrupt, and many
calls leave reference counts and memory where they were."""
import gc
import os
import signal
import sys
import threading
import time

import numpy as np
import pytest

import zef


def long_arguments():
    # About a second of work on one thread with the AVX-512 kernels, so that a
    # signal after 0.2 s always finds the call running: 96 slices of 256 x 256
    # voxels.
    sinograms = np.random.default_rng(1).random((96, 360, 256), dtype=np.float32)
    angles = np.arange(360) * float(np.float32(np.pi / 360))
    return sinograms, angles, 128.0


def test_ctrl_c_raises_keyboard_interrupt():
    sinograms, angles, center = long_arguments()
    started = time.monotonic()
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            zef.reconstruct(sinograms, angles, center, threads=1)
    finally:
        timer.cancel()
    stopped = time.monotonic() - started
    # The whole call takes several times longer than the time to the signal.
    whole_started = time.monotonic()
    volume = zef.reconstruct(sinograms, angles, center, threads=1)
    whole = time.monotonic() - whole_started
    assert stopped < 0.5 * whole + 0.2, (stopped, whole)
    # The module works on after the interrupt, and gives what it gave before.
    assert np.array_equal(volume[:2], zef.reconstruct(sinograms[:2], angles, center, threads=2))


def test_ctrl_c_stops_within_a_slice():
    # Two slices of 384 x 384 voxels from 1500 projections are made together
    # in one pass of the kernels; the signal ends that pass early.
    sinograms = np.random.default_rng(3).random((2, 1500, 384), dtype=np.float32)
    angles = np.arange(1500) * float(np.float32(np.pi / 1500))
    started = time.monotonic()
    volume = zef.reconstruct(sinograms, angles, 192.0, threads=1)
    whole = time.monotonic() - started
    timer = threading.Timer(0.1 * whole, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            zef.reconstruct(sinograms, angles, 192.0, threads=1)
    finally:
        timer.cancel()
    stopped = time.monotonic() - started
    assert stopped < 0.6 * whole, (stopped, whole)
    # Python's handler is back in place, and the next call runs to the end.
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    assert np.array_equal(volume, zef.reconstruct(sinograms, angles, 192.0, threads=2))


def test_other_python_threads_run_during_a_call():
    # A pure-Python counter runs beside the call. It advances at its own rate
    # only while the call has let go of the GIL; were the GIL held, it would
    # stand still for the whole call but for one switch interval.
    sinograms, angles, center = long_arguments()
    count = 0
    stop = threading.Event()

    def counter():
        nonlocal count
        while not stop.is_set():
            count += 1

    thread = threading.Thread(target=counter)
    thread.start()
    try:
        before, started = count, time.monotonic()
        time.sleep(0.1)
        rate = (count - before) / (time.monotonic() - started)
        duration = 0.0
        while duration < 0.3:  # long enough on a machine of any speed
            before, started = count, time.monotonic()
            zef.reconstruct(sinograms, angles, center, threads=1)
            duration = time.monotonic() - started
            during = count - before
    finally:
        stop.set()
        thread.join()
    assert during > 0.25 * rate * duration, (during, rate, duration)


def rss_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def test_reference_counts_and_memory_are_steady():
    sinograms = np.random.default_rng(2).random((4, 90, 64), dtype=np.float32)
    angles = np.arange(90) * float(np.float32(np.pi / 90))
    refs = (sys.getrefcount(sinograms), sys.getrefcount(angles))
    for _ in range(10):
        zef.reconstruct(sinograms, angles, 32.0)
        zef.minus_log(sinograms + 1)
    gc.collect()
    before = rss_kib()
    for _ in range(100):
        volume = zef.reconstruct(sinograms, angles, 32.0, filter="ramp")
        assert sys.getrefcount(volume) == 2
        zef.normalize(sinograms, sinograms[0], None)
        with pytest.raises(ValueError):
            zef.reconstruct(sinograms, angles, 99.0)
    gc.collect()
    assert (sys.getrefcount(sinograms), sys.getrefcount(angles)) == refs
    # 100 calls produce 100 volumes of 64 KiB: none may stay behind.
    assert rss_kib() - before < 2048
