"""What the tests of kestor_array.py share: one run of kestor on a whole list, and the comparison of a merged
map with it."""

import os
import re
import shutil
import subprocess


def whole_run(kestor, example, root, fit_number, name="whole", control=None, status=0):
    """Copies the List run's folder to root/name and fits the whole list there in one run."""
    folder = os.path.join(root, name)
    shutil.copytree(example, folder, symlinks=True)
    command = [kestor, "-b", "-n"] + (["-i", control] if control else [])
    done = subprocess.run(command, cwd=folder, input=f"{fit_number}\n", capture_output=True, text=True)
    if done.returncode != status:
        raise RuntimeError(f"the whole run in {folder} failed ({done.returncode}): {done.stdout[-2000:]}")
    return folder


def first_bases(folder, control="kestor.ini"):
    """The base name (up to the first '.') of every member's first spectrum, from the run's list file."""
    with open(os.path.join(folder, control)) as f:
        lines = f.read().split("\n")
    spectra = int(re.match(r"\s*(\d+)", lines[1]).group(1))
    list_name = "\n".join(lines[2:]).split()[0][:-1]
    with open(os.path.join(folder, list_name)) as f:
        words = f.read().split()
    members = int(words[0]) + 1
    return [words[1 + k * spectra].split(".", 1)[0] for k in range(members)]


def expected_json(folder, fit_number, control="kestor.ini"):
    """kestor.json of every member: the run's head, then each member's object as its copy holds it."""
    objects, head = [], None
    for base in first_bases(folder, control):
        with open(os.path.join(folder, f"{base}-f{fit_number}.json")) as f:
            text = f.read()
        start = text.index('"members":[') + len('"members":[')
        assert text.endswith("]}\n"), text[-20:]
        head = head or text[:start]
        objects.append(text[start:-3])
    return head + ",".join(objects) + "]}\n", objects[-1]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def compare_with_whole_run(merged, whole, fit_number=7, tag="steel", control="kestor.ini"):
    """Every difference of the merged files from the whole run's, as messages; none when they agree."""
    problems = []
    for name in ("kestor.csv", "kestor-lst.txt", f"{tag}-f{fit_number}.lst"):
        if read(os.path.join(merged, name)) != read(os.path.join(whole, name)):
            problems.append(f"{name} differs from one run's")
    expected, _ = expected_json(whole, fit_number, control)
    got = read(os.path.join(merged, "kestor.json")).decode()
    if got != expected:
        problems.append("kestor.json differs from the joined members of one run")
    # One run's own kestor.json holds every member too: the same bytes.
    if got != read(os.path.join(whole, "kestor.json")).decode():
        problems.append("kestor.json differs from one run's")
    return problems
