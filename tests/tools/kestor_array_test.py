#!/usr/bin/env python3
"""kestor_array.py without Slurm: split a List run, fit every share here, merge, and compare with one run on
the whole list; and what split, run and merge refuse.

    kestor_array_test.py  (KESTOR_BINARY and KESTOR_SOURCE_DIR in the environment)
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KESTOR_SOURCE_DIR", os.path.join(HERE, "..", ".."))
KESTOR = os.path.abspath(os.environ.get("KESTOR_BINARY", os.path.join(SOURCE, "build", "kestor")))
TOOL = os.path.join(SOURCE, "tools", "kestor_array.py")
EXAMPLE = os.path.join(SOURCE, "examples", "list")
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(TOOL))
import kestor_array  # noqa: E402
from kestor_array_support import compare_with_whole_run, read, whole_run  # noqa: E402


def tool(*args, env=None):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True,
                          env=dict(os.environ, **(env or {})))


def run_shares(out, count):
    for k in range(count):
        done = tool("run", "--kestor", KESTOR, out, env={"SLURM_ARRAY_TASK_ID": str(k)})
        assert done.returncode == 0, (k, done.stderr, read(os.path.join(out, f"share-{k:03d}",
                                                                         "kestor-array.console"))[-2000:])


def files_of(folder):
    """The files directly in folder with their bytes."""
    return {f: read(os.path.join(folder, f)) for f in os.listdir(folder) if os.path.isfile(os.path.join(folder, f))}


def listing(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder) for d, _, files in os.walk(folder) for f in files)


def seven_member_map(root):
    """A List run of seven members whose spectra and list file lie in subfolders, without member
    directories, under a control file that is not kestor.ini."""
    folder = os.path.join(root, "seven")
    os.makedirs(os.path.join(folder, "scans"))
    os.makedirs(os.path.join(folder, "lists"))
    sources = ["scan_steel_e05.dat", "scan_steel_e10.dat", "scan_steel_e20.dat"]
    names = []
    for k in range(7):
        name = f"scans/row_map_{k:02d}.dat"
        shutil.copy(os.path.join(EXAMPLE, sources[k % 3]), os.path.join(folder, name))
        names.append(name)
    with open(os.path.join(folder, "lists", "map.txt"), "w") as f:
        f.write("6\n" + "\n".join(names) + "\n")
    with open(os.path.join(EXAMPLE, "kestor.ini")) as f:
        control = f.read().replace("list.txt!", "lists/map.txt!")
    with open(os.path.join(folder, "map.ini"), "w") as f:
        f.write(control)
    return folder


def pair_map(root):
    """A List run of four members of two spectra each, with member directories: the list table repeats the
    member number and the energy before every spectrum name."""
    folder = os.path.join(root, "pairs")
    shutil.copytree(os.path.join(SOURCE, "examples", "two-spectra"), folder)
    lines = []
    for k in range(4):
        for side in "ab":
            shutil.copy(os.path.join(folder, f"spectrum-{side}.dat"), os.path.join(folder, f"{side}_run_{k}.dat"))
        lines.append(f"a_run_{k}.dat b_run_{k}.dat")
    with open(os.path.join(folder, "pairs.txt"), "w") as f:
        f.write("3\n" + "\n".join(lines) + "\n")
    with open(os.path.join(folder, "dir_sorted.lst"), "w") as f:
        f.write("5keV\n7.5keV\n10keV\n12.5keV\n")
    with open(os.path.join(folder, "kestor.ini")) as f:
        control = f.read().split("\n")
    control[2] = "pairs.txt!"
    with open(os.path.join(folder, "kestor.ini"), "w") as f:
        f.write("\n".join(control))
    return folder


class ShareBounds(unittest.TestCase):
    def test_contiguous_slices_of_nearly_equal_size_none_empty(self):
        for members, shares, count in [(3, 3, 3), (7, 3, 3), (3, 5, 3), (1, 4, 1), (10, 4, 4), (100000, 64, 64)]:
            bounds = kestor_array.share_bounds(members, shares)
            self.assertEqual(len(bounds), count, (members, shares))
            self.assertEqual(bounds[0][0], 0)
            self.assertEqual(bounds[-1][1], members)
            for (a, b), (c, _) in zip(bounds, bounds[1:]):
                self.assertEqual(b, c)
            sizes = [b - a for a, b in bounds]
            self.assertGreaterEqual(min(sizes), 1)
            self.assertLessEqual(max(sizes) - min(sizes), 1)


class SplitRunMerge(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kestor-array-")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_bundled_list_in_three_shares_equals_one_run(self):
        whole = whole_run(KESTOR, EXAMPLE, self.root, fit_number=7)
        out = os.path.join(self.root, "map")
        self.assertEqual(tool("split", "-C", EXAMPLE, "-f", "7", "3", out).returncode, 0)
        run_shares(out, 3)
        # Shares 1 and 2 fit the list's first member again before their own.
        with open(os.path.join(out, "share-002", "list.txt")) as f:
            self.assertEqual(f.read().split(), ["1", "scan_steel_e05.dat", "scan_steel_e20.dat"])
        merged = tool("merge", out)
        self.assertEqual(merged.returncode, 0, merged.stderr)
        self.assertEqual(compare_with_whole_run(out, whole), [])
        members = json.loads(read(os.path.join(out, "kestor.json")))["members"]
        self.assertEqual([m["energy_kev"] for m in members], [5.0, 10.0, 20.0])
        # The member copies left in the shares, but for their member numbers, are one run's.
        for k, energy in enumerate(["05", "10", "20"]):
            for name in [f"scan_steel_e{energy}-f7.{e}" for e in ("res", "cnt", "p1", "ini")]:
                self.assertEqual(read(os.path.join(out, f"share-{k:03d}", f"{int(energy)}keV", name)),
                                 read(os.path.join(whole, name)), name)

    def test_seven_members_in_subfolders_equal_one_run_and_leave_the_list_folder_alone(self):
        folder = seven_member_map(self.root)
        control = os.path.join(self.root, "whole", "map.ini")
        whole = whole_run(KESTOR, folder, self.root, fit_number=3, control=control)
        before = listing(whole)
        out = os.path.join(self.root, "map")
        self.assertEqual(tool("split", "-C", whole, "-i", control, "-f", "3", "3", out).returncode, 0)
        for k in range(3):  # the share as an argument this time
            self.assertEqual(tool("run", "--kestor", KESTOR, out, str(k)).returncode, 0)
        self.assertTrue(os.path.islink(os.path.join(out, "share-002", "scans", "row_map_06.dat")))
        self.assertTrue(os.path.exists(os.path.join(out, "share-002", "scans", "row_map_06-f3.json")))
        self.assertEqual(listing(whole), before)
        into = os.path.join(self.root, "merged")
        os.makedirs(into)
        merged = tool("merge", "--into", into, out)
        self.assertEqual(merged.returncode, 0, merged.stderr)
        self.assertEqual(compare_with_whole_run(into, whole, fit_number=3, tag="map", control="map.ini"), [])
        document = json.loads(read(os.path.join(into, "kestor.json")))
        self.assertEqual(document["control_file"], control)
        self.assertEqual([m["member"] for m in document["members"]], list(range(7)))
        self.assertEqual([m["spectra"][0]["name"] for m in document["members"]],
                         [f"scans/row_map_{k:02d}.dat" for k in range(7)])

    def test_two_spectra_per_member_with_energies_equal_one_run(self):
        folder = pair_map(self.root)
        whole = whole_run(KESTOR, folder, self.root, fit_number=2)
        out = os.path.join(self.root, "map")
        self.assertEqual(tool("split", "-C", folder, "-f", "2", "2", out).returncode, 0)
        for k in range(2):
            self.assertEqual(tool("run", "--kestor", KESTOR, "-j", "2", out, str(k)).returncode, 0)
        merged = tool("merge", out)
        self.assertEqual(merged.returncode, 0, merged.stderr)
        self.assertEqual(compare_with_whole_run(out, whole, fit_number=2, tag="run"), [])

    def test_a_failed_fit_is_merged_as_one_run_writes_it(self):
        # A flat spectrum in the middle: HESSE fails there, the run goes on and exits with status 2.
        folder = os.path.join(self.root, "flat")
        shutil.copytree(EXAMPLE, folder)
        with open(os.path.join(folder, "scan_steel_e10.dat"), "w") as f:
            f.write("".join(f"{15 + (k * 7) % 11}\n" for k in range(1024)))
        whole = whole_run(KESTOR, folder, self.root, fit_number=7, status=2)
        out = os.path.join(self.root, "map")
        self.assertEqual(tool("split", "-C", folder, "-f", "7", "3", out).returncode, 0)
        self.assertEqual([tool("run", "--kestor", KESTOR, out, str(k)).returncode for k in range(3)], [0, 2, 0])
        merged = tool("merge", out)
        self.assertEqual(merged.returncode, 2)
        self.assertIn("a fit failed in share 1 (share-001)", merged.stderr)
        self.assertEqual(compare_with_whole_run(out, whole), [])
        statuses = [m["status"] for m in json.loads(read(os.path.join(out, "kestor.json")))["members"]]
        self.assertEqual(statuses, ["ok", "failed", "ok"])

    def test_more_shares_than_members_makes_one_share_per_member(self):
        whole = whole_run(KESTOR, EXAMPLE, self.root, fit_number=7)
        out = os.path.join(self.root, "map")
        split = tool("split", "-C", EXAMPLE, "-f", "7", "5", out)
        self.assertEqual(split.returncode, 0, split.stderr)
        self.assertIn("3 members: 3 shares, not 5", split.stderr)
        self.assertEqual(sorted(e for e in os.listdir(out) if e.startswith("share-")),
                         ["share-000", "share-001", "share-002"])
        run_shares(out, 3)
        self.assertEqual(tool("merge", out).returncode, 0)
        self.assertEqual(compare_with_whole_run(out, whole), [])


class MergeRefuses(unittest.TestCase):
    """A share that is missing, unfinished, failed or short stops the merge, which then writes nothing."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="kestor-array-")
        cls.map = os.path.join(cls.root, "map")
        try:
            assert tool("split", "-C", EXAMPLE, "-f", "7", "3", cls.map).returncode == 0
            run_shares(cls.map, 3)
        except BaseException:  # tearDownClass does not run after a failed setUpClass
            shutil.rmtree(cls.root, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def broken(self, name, damage):
        out = os.path.join(self.root, name)
        shutil.copytree(self.map, out, symlinks=True)
        damage(out)
        with open(os.path.join(out, "kestor.json"), "w") as f:
            f.write("an earlier merge\n")
        return out

    def test_each_damage_is_named_and_nothing_is_written(self):
        def fail_share_1(out):
            link = os.path.join(out, "share-001", "scan_steel_e10.dat")
            os.remove(link)
            os.symlink(os.path.join(self.root, "nowhere.dat"), link)
            done = tool("run", "--kestor", KESTOR, out, "1")
            self.assertEqual(done.returncode, 1)

        def drop_row(out):
            path = os.path.join(out, "share-002", "kestor.csv")
            with open(path) as f:
                lines = f.readlines()
            with open(path, "w") as f:
                f.writelines(lines[:-1])

        cases = [
            ("missing", lambda out: shutil.rmtree(os.path.join(out, "share-001")),
             "share 1 (share-001): its folder"),
            ("unfinished", lambda out: os.remove(os.path.join(out, "share-002", "kestor-array.status")),
             "share 2 (share-002): has not finished"),
            ("failed", fail_share_1, "share 1 (share-001): failed: kestor exited with status 1"),
            ("short", drop_row, "share 2 (share-002): table"),
            ("no copy", lambda out: os.remove(os.path.join(out, "share-000", "scan_steel_e05-f7.json")),
             "share 0 (share-000): cannot read member copy"),
        ]
        for name, damage, message in cases:
            with self.subTest(name):
                out = self.broken(name, damage)
                before = files_of(out)
                done = tool("merge", out)
                self.assertEqual(done.returncode, 1)
                self.assertIn(message, done.stderr)
                self.assertEqual(files_of(out), before)


class SplitRefuses(unittest.TestCase):
    """Input split cannot cut is named with its file and line, and no share folder is made."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kestor-array-")
        self.folder = os.path.join(self.root, "list")
        shutil.copytree(EXAMPLE, self.folder)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def edit(self, name, old, new):
        path = os.path.join(self.folder, name)
        with open(path) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(text.replace(old, new))

    def test_each_fault_is_named(self):
        cases = [
            ("not a list", "kestor.ini", "list.txt!", "scan_steel_e05.dat",
             "kestor.ini:3: expected a list file name ending in '!'"),
            ("too few names", "list.txt", "2\n", "4\n", "expected 5 spectrum names (5 members of 1), found 3"),
            ("no member count", "list.txt", "2\n", "two\n", "list.txt:1: expected the last member number"),
            ("missing spectrum", "list.txt", "scan_steel_e10.dat", "scan_steel_e11.dat",
             "list.txt:3: spectrum file 'scan_steel_e11.dat' does not exist"),
            ("outside the folder", "list.txt", "scan_steel_e10.dat", "../list/scan_steel_e10.dat",
             "list.txt:3: expected a spectrum name within the working folder"),
            ("short directory list", "dir_sorted.lst", "20keV\n", "", "expected 3 member directories, found 2"),
            ("absolute member directory", "dir_sorted.lst", "10keV", "/tmp/10keV",
             "dir_sorted.lst:2: expected a folder below the working folder"),
        ]
        for name, file, old, new, message in cases:
            with self.subTest(name):
                shutil.rmtree(self.folder)
                shutil.copytree(EXAMPLE, self.folder)
                self.edit(file, old, new)
                out = os.path.join(self.root, "map")
                done = tool("split", "-C", self.folder, "-f", "7", "3", out)
                self.assertEqual(done.returncode, 1)
                self.assertIn(message, done.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertEqual([e for e in os.listdir(self.root) if e.startswith(".kestor-array")], [])

    def test_no_shares_and_an_existing_map_are_refused(self):
        out = os.path.join(self.root, "map")
        self.assertIn("number of shares of 1 or more", tool("split", "-C", self.folder, "-f", "7", "0", out).stderr)
        self.assertEqual(tool("split", "-C", self.folder, "-f", "7", "2", out).returncode, 0)
        again = tool("split", "-C", self.folder, "-f", "7", "3", out)
        self.assertEqual(again.returncode, 1)
        self.assertIn("already holds a split map", again.stderr)
        self.assertEqual(sorted(e for e in os.listdir(out) if e.startswith("share-")), ["share-000", "share-001"])


class RunAndSubmit(unittest.TestCase):
    """What `run` hands kestor, and the batch script `submit` makes, with a stand-in program."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kestor-array-")
        self.out = os.path.join(self.root, "map")
        assert tool("split", "-C", EXAMPLE, "-f", "12", "3", self.out).returncode == 0
        self.fake = os.path.join(self.root, "fake-kestor")
        with open(self.fake, "w") as f:
            f.write('#!/bin/sh\necho "$PWD" "$@" > ../seen; cat >> ../seen; exit "${FAKE_STATUS:-0}"\n')
        os.chmod(self.fake, 0o755)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_run_fits_the_array_task_share_with_its_threads_and_records_the_status(self):
        done = tool("run", "--kestor", self.fake, self.out,
                    env={"SLURM_ARRAY_TASK_ID": "1", "SLURM_CPUS_PER_TASK": "3", "FAKE_STATUS": "2"})
        self.assertEqual(done.returncode, 2)
        with open(os.path.join(self.out, "seen")) as f:
            self.assertEqual(f.read(), f"{self.out}/share-001 -b -n -i kestor.ini -j 3\n12\n")
        with open(os.path.join(self.out, "share-001", "kestor-array.status")) as f:
            self.assertEqual(f.read(), "2\n")
        self.assertEqual(tool("run", "--kestor", self.fake, self.out, "1").returncode, 0)
        with open(os.path.join(self.out, "share-001", "kestor-array.status")) as f:
            self.assertEqual(f.read(), "0\n")

    def test_run_refuses_a_share_that_does_not_exist(self):
        for env, message in [({"SLURM_ARRAY_TASK_ID": "3"}, "share 3 does not exist: the map has 3 shares"),
                             ({}, "expected a share number (or SLURM_ARRAY_TASK_ID)")]:
            with self.subTest(message):
                environment = {k: v for k, v in os.environ.items() if k != "SLURM_ARRAY_TASK_ID"}
                environment.update(env)
                done = subprocess.run([sys.executable, TOOL, "run", "--kestor", self.fake, self.out],
                                      capture_output=True, text=True, env=environment)
                self.assertEqual(done.returncode, 1)
                self.assertIn(message, done.stderr)

    def test_printed_batch_script_runs_one_share_per_task(self):
        done = tool("submit", "--print", "--kestor", self.fake, "--cpus-per-task", "4", "--max-running", "2",
                    self.out)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("#SBATCH --array=0-2%2\n", done.stdout)
        self.assertIn("#SBATCH --cpus-per-task=4\n", done.stdout)
        self.assertIn(f"kestor_array.py run --kestor {self.fake} {self.out}\n", done.stdout)


if __name__ == "__main__":
    unittest.main()
