#!/usr/bin/python3
"""Wall time and CPU time (user + system, the child's getrusage) of whole batch runs without pictures
(-b -n) at -j 1, -j 4 and the default -j, run in alternation, medians of the rounds, in one run:

  two spectra   the bundled two-spectrum example (MIGRAD, HESSE, MINOS)
  long spectrum one tin-like spectrum of 8192 channels (one sample lifetime of 200 ps; MIGRAD, HESSE)
  sequence      a 20-member sessions sequence (MIGRAD, HESSE each)

For each case and thread count it prints the wall and CPU times and, against -j 1, the speed-up
(wall) and the CPU ratio; threads that wait should sleep, so the CPU ratio stays near 1.

  bench/threads_cpu_bench.py [build directory] [rounds] [other kestor binary ...]

Other binaries (an earlier build's kestor, say) are run in the same alternation and printed after.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)

TIN_TRUTH = """#a long tin-like spectrum: one sample lifetime near 200 ps, 8192 channels of 6.25 ps
1,0 !number of spectra, type of spectra
sn.dat
8192
200,7800
#calibration (ns)
0.00625000
#parameters
#bcg
1 bcg  {bcg}
2 T0   {t0}
#RF
3
1
3 RFmu1 0.0 0.0 0 0 1
4 RFw1 0.220 0.005 0.1 0.5 1
#inverse spectrum
5 I_inv 0.0 0.0 0 0 1
#source
1,0
6 Is 10.0 0.0 0 0 1
7 taus1 0.385 0.0 0 0 1
#sample
0
1,0
8 tau1 {tau} 0.005 0.05 0.5 1
#commands
{commands}"""


def prepare(work, build):
    generator = os.path.join(build, "kestor-generate")
    cases = {}
    two = os.path.join(work, "two-spectra")
    shutil.copytree(os.path.join(SOURCE, "examples", "two-spectra"), two)
    cases["two spectra"] = two

    tin = os.path.join(work, "long-spectrum")
    os.mkdir(tin)
    with open(os.path.join(tin, "truth.ini"), "w") as f:
        f.write(TIN_TRUTH.format(bcg="5.0 1.0 0 0 -1", t0="1000.0 0.1 0 0 -1", tau="0.200", commands=""))
    subprocess.run([generator, "truth.ini", "--counts", "5000000", "--seed", "3"], cwd=tin, check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(tin, "kestor.ini"), "w") as f:
        f.write(TIN_TRUTH.format(bcg="-100 1.0 0 0 1", t0="-1 0.1 0 0 1", tau="0.180", commands="MIGRAD\nHESSE\n"))
    cases["long spectrum"] = tin

    sequence = os.path.join(work, "sequence")
    os.mkdir(sequence)
    for k in range(20):
        subprocess.run([generator, os.path.join(SOURCE, "examples", "sessions", "truth.ini"), "--counts", "1000000",
                        "--seed", str(k + 100), "--out", sequence], check=True, stdout=subprocess.DEVNULL)
        os.rename(os.path.join(sequence, "session.dat"), os.path.join(sequence, "run%d.dat" % k))
    shutil.copy(os.path.join(SOURCE, "examples", "sessions", "kestor.ini"), sequence)
    cases["sequence"] = sequence
    return cases


def timed(kestor, case, threads, work):
    """(wall seconds, CPU seconds) of one run in a fresh copy of the case."""
    directory = os.path.join(work, "run")
    shutil.rmtree(directory, ignore_errors=True)
    shutil.copytree(case, directory)
    arguments = [kestor, "-b", "-n"] + (["-j", str(threads)] if threads else [])
    with open(os.path.join(directory, "run.log"), "w") as log:
        start = time.perf_counter()
        child = subprocess.Popen(arguments, cwd=directory, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("%s -j %s failed in %s" % (kestor, threads, case))
    return wall, usage.ru_utime + usage.ru_stime


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    binaries = [os.path.join(build, "kestor")] + [os.path.abspath(b) for b in sys.argv[3:]]
    threads = [1, 4, 0]  # 0: the default
    with tempfile.TemporaryDirectory() as work:
        cases = prepare(work, build)
        times = {}
        for _ in range(rounds):
            for name, case in cases.items():
                for binary in binaries:
                    for j in threads:
                        times.setdefault((binary, name, j), []).append(timed(binary, case, j, work))
    print("medians of %d rounds, %d cores" % (rounds, len(os.sched_getaffinity(0))))
    print("%-14s %-8s %10s %10s %9s %9s" % ("case", "-j", "wall ms", "CPU ms", "speed-up", "CPU ratio"))
    for binary in binaries:
        if len(binaries) > 1:
            print(binary)
        for name in cases:
            one_wall = statistics.median(w for w, _ in times[(binary, name, 1)])
            one_cpu = statistics.median(c for _, c in times[(binary, name, 1)])
            for j in threads:
                wall = statistics.median(w for w, _ in times[(binary, name, j)])
                cpu = statistics.median(c for _, c in times[(binary, name, j)])
                print("%-14s %-8s %10.1f %10.1f %8.2fx %8.2fx" % (name, j or "default", wall * 1e3, cpu * 1e3,
                                                                    one_wall / wall, cpu / one_cpu))


if __name__ == "__main__":
    main()
