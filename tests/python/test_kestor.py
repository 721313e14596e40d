"""The kestor module: reading and editing a definition, fits with the program's values, errors,
threads, and the files a fit writes or leaves alone."""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import kestor

SOURCE = pathlib.Path(os.environ.get("KESTOR_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
PROGRAM = os.environ.get("KESTOR_BINARY")


def example(tmp_path, name):
    folder = tmp_path / name
    shutil.copytree(SOURCE / "examples" / name, folder)
    return folder


def files_below(folder):
    return {str(p.relative_to(folder)): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


def program_json(folder):
    """Runs the program in the folder and gives its kestor.json."""
    if not PROGRAM:
        pytest.skip("KESTOR_BINARY names no program")
    run = subprocess.run([PROGRAM, "-b"], cwd=folder, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return json.loads((folder / "kestor.json").read_text())


def test_parameters_by_report_and_written_name(tmp_path):
    d = kestor.read(SOURCE / "examples" / "two-spectra" / "kestor.ini")
    assert d.names == ["bcg", "bcg(1)", "bcg(2)", "T0", "T0(1)", "T0(2)", "RFmu1", "RFw1", "I_inv", "Is",
                       "taus1", "tau1", "I1", "tau2"]
    assert d["tau1"].start == 0.15 and d["tau1"].limits == (0.05, 0.5) and not d["tau1"].fixed
    assert d["RFmu1"].fixed  # step 0: a constant
    assert d["bcg(2)"].spectrum == 2 and d["bcg(2)"].mode == 0
    assert d.spectrum_names == ["spectrum-a.dat", "spectrum-b.dat"]
    assert [s.shape for s in d.spectra] == [(1024,), (1024,)]
    assert d.commands == ["MIGRAD", "HESSE", "MINOS"]
    with pytest.raises(kestor.Error, match="no parameter 'tau9'"):
        d["tau9"]


def test_edits_fit_as_the_edited_file_does(tmp_path):
    folder = example(tmp_path, "two-spectra")
    d = kestor.read(folder / "kestor.ini")
    d["tau1"].start = 0.16
    d["tau2"].limits = (0.25, 0.9)
    d["I1"].fixed = True
    d["bcg(2)"].start = 20.0  # bcg is written once for both spectra: it gets a line per spectrum
    d.commands = ["MIGRAD", "HESSE"]
    d.commands.append("MINOS")
    assert d["bcg(1)"].start == -100 and d["bcg(2)"].start == 20.0 and d["bcg(1)"].mode == -1
    assert d["I1"].fixed and d["I1"].step == 0.0
    (folder / "kestor.ini").write_text(d.text)  # what the program reads from the edited text
    expected = program_json(folder)["members"]
    result = kestor.fit(d, threads=2)
    assert result.members == expected
    assert result.exit_status == 0
    d["I1"].fixed = False
    assert d["I1"].step == 1.0


@pytest.mark.parametrize("name,members", [("two-spectra", 1), ("sessions", 5), ("stm", 1), ("dtm", 1)])
def test_members_are_the_programs_kestor_json(tmp_path, name, members):
    folder = example(tmp_path, name)
    expected = program_json(folder)["members"]
    result = kestor.fit(SOURCE / "examples" / name / "kestor.ini")
    assert len(result.members) == members
    assert result.members == expected
    # Every curve of the curve files, over the fitted range; the fit is the model, not the counts.
    curve = result.curves[-1][0]
    rows = np.loadtxt(folder / "kestor.p1")
    assert np.array_equal(curve["channel"], rows[:, 0])
    assert np.array_equal(curve["counts"], rows[:, 1])
    assert np.allclose(curve["fit"], rows[:, 2], atol=5e-4, rtol=0)
    assert len(curve["components"]) == rows.shape[1] - 3
    assert "MIGRAD" in result.console


def test_spectra_edited_in_memory_are_fitted(tmp_path):
    d = kestor.read(SOURCE / "examples" / "two-spectra" / "kestor.ini")
    before = kestor.fit(d).members[0]
    d.spectra[1] = d.spectra[1] * 2
    after = kestor.fit(d).members[0]
    assert after["spectra"][1]["total_counts"] == 2 * before["spectra"][1]["total_counts"]
    assert after["spectra"][0] == before["spectra"][0] or after["fcn"] != before["fcn"]
    d.spectra[0] = d.spectra[0] + 0.5
    with pytest.raises(kestor.Error, match="integer counts"):
        kestor.fit(d)


def test_errors_carry_the_programs_message(tmp_path):
    with pytest.raises(kestor.Error, match="cannot open control file"):
        kestor.read(tmp_path / "missing.ini")
    d = kestor.read(SOURCE / "examples" / "two-spectra" / "kestor.ini")
    with pytest.raises(kestor.Error, match=r"kestor.ini:\d+: unknown command 'MINSO' \(did you mean MINOS\?\)"):
        d.commands = ["MIGRAD", "MINSO"]
    assert d.commands == ["MIGRAD", "HESSE", "MINOS"]  # a refused edit changes nothing
    with pytest.raises(kestor.Error, match="fit number"):
        kestor.fit(SOURCE / "examples" / "list" / "kestor.ini")
    listed = kestor.fit(SOURCE / "examples" / "list" / "kestor.ini", fit_number=3)
    assert [m["energy_kev"] for m in listed.members] == [5.0, 10.0, 20.0]
    folder = example(tmp_path, "two-spectra")
    (folder / "spectrum-b.dat").unlink()
    with pytest.raises(kestor.Error, match="spectrum-b.dat") as failure:
        kestor.fit(folder / "kestor.ini")
    assert failure.value.exit_status == 1


def test_the_gil_is_released_while_fitting():
    path = SOURCE / "examples" / "dtm" / "kestor.ini"
    start = time.perf_counter()
    alone = kestor.fit(path, threads=1).members
    fit_time = time.perf_counter() - start
    results = [None, None]
    fitting = [True, True]

    def fit(i):
        results[i] = kestor.fit(path, threads=1).members
        fitting[i] = False

    workers = [threading.Thread(target=fit, args=(i,)) for i in range(2)]
    # This thread keeps running while both fits run in C++: no pause as long as a fit.
    longest_pause = 0.0
    last = time.perf_counter()

    def tick():
        nonlocal longest_pause, last
        now = time.perf_counter()
        longest_pause = max(longest_pause, now - last)
        last = now

    for w in workers:
        w.start()
        tick()
    while any(fitting):
        tick()
    tick()
    for w in workers:
        w.join()
    assert results[0] == alone and results[1] == alone
    assert longest_pause < 0.5 * fit_time, (longest_pause, fit_time)


def test_write_false_writes_nothing_and_write_true_the_programs_files(tmp_path):
    folder = example(tmp_path, "two-spectra")
    before = files_below(folder)
    result = kestor.fit(folder / "kestor.ini")
    assert files_below(folder) == before
    assert not any(name.startswith("kestor.") and name != "kestor.ini" for name in files_below(folder))
    written = kestor.fit(folder / "kestor.ini", write=True)
    assert written.members == result.members
    assert written.members == json.loads((folder / "kestor.json").read_text())["members"]
    for name in ["kestor.res", "kestor.cnt", "kestor.p1", "kestor.p2", "kestor.csv", "kestor.cfit-1.png"]:
        assert (folder / name).is_file(), name
    assert "finished" in written.console


def test_the_toolkit_is_loaded_only_by_a_run_that_makes_pictures(tmp_path):
    folder = example(tmp_path, "two-spectra")
    # A fresh interpreter: what it maps after a fit in memory, then after a run that writes.
    script = (
        "import sys, kestor\n"
        "qt = lambda: any('libQt5' in line for line in open('/proc/self/maps'))\n"
        "kestor.fit(sys.argv[1])\n"
        "print(qt())\n"
        "kestor.fit(sys.argv[1], write=True)\n"
        "print(qt())\n"
    )
    done = subprocess.run([sys.executable, "-c", script, str(folder / "kestor.ini")],
                          capture_output=True, text=True, check=True)
    assert done.stdout.split() == ["False", "True"], done.stderr
    assert (folder / "kestor.cfit-1.png").is_file()
