#!/usr/bin/env python3
"""Runs one List sequence of kestor as many shares (a Slurm job array) and merges their tables.

    kestor_array.py split  [-C folder] [-i control] -f fit-number SHARES OUT
    kestor_array.py run    [--kestor program] [-j threads] OUT [TASK]
    kestor_array.py submit [--kestor program] [--cpus-per-task N] [--max-running K] [--merge] [--print] OUT
                           [-- sbatch arguments]
    kestor_array.py merge  [--into folder] OUT

`split` cuts the list of a List run into contiguous shares, one folder each under OUT, holding the control
file, the share's list file, its `dir_sorted.lst` and links to its spectra under the names the list gives
them. Every share after the first begins with the list's first member again: a List run takes its start
estimates (background, T0) from its first member, so each share must start from the same member as one run
on the whole list would; `merge` drops that member's repeated row. `run` fits one share (TASK, or
`$SLURM_ARRAY_TASK_ID`) without pictures and records kestor's exit status. `merge` joins the shares' tables
into the `kestor.json`, `kestor.csv`, `kestor-lst.txt` and `<tag>-f<n>.lst` of the whole map, members numbered
as one run numbers them; a share that is missing, has not finished or failed (any status but 0, or 2 for a
fit that failed while the run went on) stops it before anything is written. Exit status 0, 1 for a failure
of the tool or a share, 2 when a fit failed in a share (the files are merged, as one run writes them).
Python 3 standard library only, so that it runs on any cluster node.
"""

import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

MANIFEST = "kestor-array.json"
STATUS = "kestor-array.status"
CONSOLE = "kestor-array.console"
DIRECTORY_LIST = "dir_sorted.lst"


class Failure(Exception):
    """A message for the user; the tool exits with status 1."""


# ---------------------------------------------------------------- reading the List run

# kestor reads words as C does: runs of characters other than space, tab, line end, vertical tab, form feed
# and carriage return (Python's own whitespace has more).
WORD = re.compile(r"[^ \t\n\v\f\r]+")


def words_with_lines(text):
    """Every word of text with its line number (from 1) and its offset."""
    words, line, counted = [], 1, 0
    for m in WORD.finditer(text):
        line += text.count("\n", counted, m.start())
        counted = m.start()
        words.append((m.group(0), line, m.start()))
    return words


def read_text(path, what):
    try:
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            return f.read()
    except OSError as e:
        raise Failure(f"cannot read {what} '{path}': {e.strerror}") from None


def read_control(path):
    """(text, spectra per member, first name, offset of the first name) of a List run's control file."""
    text = read_text(path, "control file")
    lines = text.split("\n")
    if len(lines) < 3:
        raise Failure(f"{path}: expected a header line, the number of spectra and the spectrum names")
    m = re.match(r"\s*([+-]?\d+)", lines[1])
    if not m or int(m.group(1)) < 1:
        raise Failure(f"{path}:2: expected the number of spectra (1 or more), found '{lines[1].strip()}'")
    spectra = int(m.group(1))
    start = len(lines[0]) + 1 + len(lines[1]) + 1
    first = WORD.search(text, start)
    if not first:
        raise Failure(f"{path}:3: expected the spectrum names")
    name = first.group(0)
    line = text.count("\n", 0, first.start()) + 1
    if not name.endswith("!"):
        raise Failure(f"{path}:{line}: expected a list file name ending in '!' (a List run), found '{name}'")
    return text, spectra, name, first.start()


def read_names(path, spectra):
    """The members of a list file: lists of `spectra` names, each (name, line)."""
    words = words_with_lines(read_text(path, "list file"))
    if not words or not re.fullmatch(r"[+-]?\d+", words[0][0]) or int(words[0][0]) < 0:
        found = f"'{words[0][0]}'" if words else "nothing"
        raise Failure(f"{path}:{words[0][1] if words else 1}: expected the last member number (0 or more), "
                      f"found {found}")
    members = int(words[0][0]) + 1
    names = words[1:]
    if len(names) < members * spectra:
        raise Failure(f"{path}: expected {members * spectra} spectrum names ({members} members of {spectra}), "
                      f"found {len(names)}")
    return [[(w, line) for w, line, _ in names[k * spectra:(k + 1) * spectra]] for k in range(members)]


def read_directories(path, members):
    words = words_with_lines(read_text(path, "directory list"))
    if len(words) < members:
        raise Failure(f"{path}: expected {members} member directories, found {len(words)}")
    for word, line, _ in words[:members]:
        if os.path.isabs(word) or ".." in word.split("/"):
            raise Failure(f"{path}:{line}: expected a folder below the working folder, found '{word}'")
    return [w for w, _, _ in words[:members]]


def check_spectrum(workdir, list_path, name, line):
    if os.path.isabs(name):
        if not os.path.isfile(name):
            raise Failure(f"{list_path}:{line}: spectrum file '{name}' does not exist")
        return
    if ".." in name.split("/"):
        raise Failure(f"{list_path}:{line}: expected a spectrum name within the working folder (no '..'), "
                      f"found '{name}'")
    if not os.path.isfile(os.path.join(workdir, name)):
        raise Failure(f"{list_path}:{line}: spectrum file '{name}' does not exist in '{workdir}'")


def plain_relative(name):
    return not os.path.isabs(name) and ".." not in name.split("/") and not name.startswith("./")


# ---------------------------------------------------------------- split

def share_bounds(members, shares):
    """Contiguous slices of 0..members-1, sizes differing by at most one, none empty."""
    shares = min(shares, members)
    return [(k * members // shares, (k + 1) * members // shares) for k in range(shares)]


def write_file(path, text):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(text)


def split(args):
    workdir = os.path.abspath(args.folder)
    control_path = os.path.join(workdir, args.control)
    control, spectra, first_name, first_offset = read_control(control_path)
    list_name = first_name[:-1]
    list_path = os.path.join(workdir, list_name)
    members = read_names(list_path, spectra)
    for member in members:
        for name, line in member:
            check_spectrum(workdir, list_name, name, line)
    directory_path = os.path.join(workdir, DIRECTORY_LIST)
    directories = read_directories(directory_path, len(members)) if os.path.isfile(directory_path) else None
    if args.shares < 1:
        raise Failure(f"expected a number of shares of 1 or more, found {args.shares}")
    if not -2**31 <= args.fit_number < 2**31:
        raise Failure(f"expected a fit number within the range of an int, found {args.fit_number}")
    bounds = share_bounds(len(members), args.shares)
    if len(bounds) < args.shares:
        print(f"kestor_array: {len(members)} members: {len(bounds)} shares, not {args.shares}", file=sys.stderr)

    # The share runs under the names the List run is given where they stay inside the share folder.
    share_control = args.control if plain_relative(args.control) else os.path.basename(args.control)
    share_list = list_name if plain_relative(list_name) else "kestor-array.list"
    if share_list != list_name:
        control = control[:first_offset] + share_list + "!" + control[first_offset + len(first_name):]

    out = os.path.abspath(args.out)
    if not os.path.isdir(os.path.dirname(out)):
        raise Failure(f"the folder of '{out}' does not exist")
    if os.path.exists(os.path.join(out, MANIFEST)):
        raise Failure(f"'{out}' already holds a split map ({MANIFEST}); remove it or choose another folder")
    width = max(3, len(str(len(bounds) - 1)))
    staging = tempfile.mkdtemp(prefix=".kestor-array-", dir=os.path.dirname(out) or ".")
    try:
        shares = []
        for k, (begin, end) in enumerate(bounds):
            folder = f"share-{k:0{width}d}"
            root = os.path.join(staging, folder)
            primed = k > 0
            chosen = ([0] if primed else []) + list(range(begin, end))
            write_file(os.path.join(root, share_control), control)
            body = "".join(" ".join(n for n, _ in members[m]) + "\n" for m in chosen)
            write_file(os.path.join(root, share_list), f"{len(chosen) - 1}\n{body}")
            if directories is not None:
                write_file(os.path.join(root, DIRECTORY_LIST), "".join(directories[m] + "\n" for m in chosen))
            for m in chosen:
                for name, _ in members[m]:
                    if os.path.isabs(name):
                        continue
                    link = os.path.join(root, name)
                    if not os.path.lexists(link):
                        os.makedirs(os.path.dirname(link), exist_ok=True)
                        os.symlink(os.path.join(workdir, name), link)
            shares.append({"folder": folder, "first": begin, "count": end - begin, "primed": primed})
        manifest = {"tool": "kestor_array", "format": 1, "working_folder": workdir, "control_file": args.control,
                    "share_control_file": share_control, "list_file": share_list, "fit_number": args.fit_number,
                    "spectra_per_member": spectra, "members": len(members),
                    "member_directories": directories is not None, "shares": shares}
        write_file(os.path.join(staging, MANIFEST), json.dumps(manifest, indent=1) + "\n")
        os.makedirs(out, exist_ok=True)
        for entry in os.listdir(staging):
            if os.path.lexists(os.path.join(out, entry)):
                raise Failure(f"'{out}' already holds '{entry}'; remove it or choose another folder")
        for entry in sorted(os.listdir(staging), key=lambda e: e == MANIFEST):  # the manifest last
            os.rename(os.path.join(staging, entry), os.path.join(out, entry))
    finally:
        shutil.rmtree(staging, ignore_errors=True)
    print(f"{len(members)} members in {len(bounds)} shares in {out}")
    return 0


# ---------------------------------------------------------------- run

def read_manifest(out):
    path = os.path.join(out, MANIFEST)
    try:
        with open(path, encoding="utf-8") as f:
            manifest = json.load(f)
    except OSError as e:
        raise Failure(f"cannot read '{path}': {e.strerror} (is '{out}' a folder made by split?)") from None
    except ValueError as e:
        raise Failure(f"{path}: not a map made by split: {e}") from None
    return manifest


def run(args):
    out = os.path.abspath(args.out)
    manifest = read_manifest(out)
    task = args.task if args.task is not None else os.environ.get("SLURM_ARRAY_TASK_ID")
    if task is None or not re.fullmatch(r"\d+", str(task)):
        raise Failure(f"expected a share number (or SLURM_ARRAY_TASK_ID), found {task!r}")
    task = int(task)
    if task >= len(manifest["shares"]):
        raise Failure(f"share {task} does not exist: the map has {len(manifest['shares'])} shares (0 .. "
                      f"{len(manifest['shares']) - 1})")
    share = os.path.join(out, manifest["shares"][task]["folder"])
    if not os.path.isdir(share):
        raise Failure(f"share {task}: its folder '{share}' is missing")
    threads = args.threads or os.environ.get("SLURM_CPUS_PER_TASK")
    # The share's folder is the run's working folder: a program named by a path is found from here.
    kestor = os.path.abspath(args.kestor) if os.sep in args.kestor else args.kestor
    command = [kestor, "-b", "-n", "-i", manifest["share_control_file"]]
    if threads:
        command += ["-j", str(threads)]
    # A share run again starts afresh: the list table grows across runs.
    for stale in (STATUS, "kestor-lst.txt"):
        if os.path.lexists(os.path.join(share, stale)):
            os.remove(os.path.join(share, stale))
    with open(os.path.join(share, CONSOLE), "wb") as console:
        try:
            status = subprocess.run(command, cwd=share, input=f"{manifest['fit_number']}\n".encode(),
                                    stdout=console, stderr=subprocess.STDOUT).returncode
        except OSError as e:
            console.write(f"kestor_array: cannot start {args.kestor}: {e.strerror}\n".encode())
            status = 127
    write_file(os.path.join(share, STATUS + ".part"), f"{status}\n")
    os.rename(os.path.join(share, STATUS + ".part"), os.path.join(share, STATUS))
    return status if status in (0, 1, 2) else 1


# ---------------------------------------------------------------- submit

def sbatch_script(out, manifest, args):
    tool = os.path.abspath(__file__)
    kestor = shutil.which(args.kestor) or args.kestor
    kestor = os.path.abspath(kestor) if os.sep in kestor else kestor
    last = len(manifest["shares"]) - 1
    throttle = f"%{args.max_running}" if args.max_running else ""
    lines = ["#!/bin/sh",
             "#SBATCH --job-name=kestor-map",
             f"#SBATCH --array=0-{last}{throttle}",
             f"#SBATCH --cpus-per-task={args.cpus_per_task}",
             f"#SBATCH --output={out}/slurm-%A_%a.out",
             "# One share of the map per array task; its console is kestor-array.console in its folder.",
             f"exec {shlex.quote(sys.executable)} {shlex.quote(tool)} run --kestor {shlex.quote(kestor)} "
             f"{shlex.quote(out)}"]
    return "\n".join(lines) + "\n"


def submit(args):
    out = os.path.abspath(args.out)
    manifest = read_manifest(out)
    script = sbatch_script(out, manifest, args)
    path = os.path.join(out, "kestor-array.sbatch")
    write_file(path, script)
    if args.print:
        sys.stdout.write(script)
        return 0
    extra = args.sbatch[1:] if args.sbatch[:1] == ["--"] else args.sbatch
    job = subprocess.run(["sbatch", "--parsable", *extra, path], capture_output=True, text=True)
    if job.returncode != 0:
        raise Failure(f"sbatch failed: {job.stderr.strip()}")
    job_id = job.stdout.strip().split(";")[0]
    print(f"array job {job_id}: {len(manifest['shares'])} shares")
    if args.merge:
        tool = os.path.abspath(__file__)
        merge_job = subprocess.run(
            ["sbatch", "--parsable", *extra, f"--dependency=afterany:{job_id}", "--job-name=kestor-merge",
             f"--output={out}/slurm-merge-%j.out",
             f"--wrap={shlex.quote(sys.executable)} {shlex.quote(tool)} merge {shlex.quote(out)}"],
            capture_output=True, text=True)
        if merge_job.returncode != 0:
            raise Failure(f"sbatch of the merge failed: {merge_job.stderr.strip()}")
        print(f"merge job {merge_job.stdout.strip().split(';')[0]}: after the array job")
    return 0


# ---------------------------------------------------------------- merge

def skip_blank(text, i):
    while i < len(text) and text[i] in " \t\r\n":
        i += 1
    return i


def object_members(text, i):
    """(key, value start, value end) of every key of the JSON object that begins at text[i]."""
    decoder = json.JSONDecoder()
    i = skip_blank(text, i)
    if text[i:i + 1] != "{":
        raise ValueError(f"expected an object at offset {i}")
    i = skip_blank(text, i + 1)
    found = []
    while text[i:i + 1] != "}":
        key, i = json.decoder.scanstring(text, i + 1)
        i = skip_blank(text, i)
        if text[i:i + 1] != ":":
            raise ValueError(f"expected ':' at offset {i}")
        start = skip_blank(text, i + 1)
        _, end = decoder.raw_decode(text, start)
        found.append((key, start, end))
        i = skip_blank(text, end)
        if text[i:i + 1] == ",":
            i = skip_blank(text, i + 1)
    return found


def array_elements(text, i):
    """(start, end) of every element of the JSON array that begins at text[i]."""
    decoder = json.JSONDecoder()
    if text[i:i + 1] != "[":
        raise ValueError(f"expected an array at offset {i}")
    i = skip_blank(text, i + 1)
    found = []
    while text[i:i + 1] != "]":
        _, end = decoder.raw_decode(text, i)
        found.append((i, end))
        i = skip_blank(text, end)
        if text[i:i + 1] == ",":
            i = skip_blank(text, i + 1)
    return found


def value_span(text, start, key):
    for k, a, b in object_members(text, start):
        if k == key:
            return a, b
    raise ValueError(f"no key '{key}'")


def base_name(name):
    return name.split(".", 1)[0]


def run_tag(base):
    """The list table's tag: the part of the first base name between its first and its last '_'."""
    first, last = base.find("_"), base.rfind("_")
    return base[first + 1:last] if 0 <= first < last - 1 else base


class Share:
    def __init__(self, out, manifest, index):
        entry = manifest["shares"][index]
        self.index, self.folder = index, os.path.join(out, entry["folder"])
        self.label = f"share {index} ({entry['folder']})"
        self.first, self.count, self.primed = entry["first"], entry["count"], entry["primed"]
        self.failed_fits = False

    def fail(self, what):
        raise Failure(f"{self.label}: {what}")

    def read(self, name, what):
        path = os.path.join(self.folder, name)
        try:
            with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
                return f.read()
        except OSError as e:
            self.fail(f"cannot read {what} '{path}': {e.strerror}")

    def check_finished(self):
        if not os.path.isdir(self.folder):
            self.fail(f"its folder '{self.folder}' is missing")
        path = os.path.join(self.folder, STATUS)
        if not os.path.exists(path):
            self.fail(f"has not finished: no {STATUS} (never ran, still running or killed)")
        status = self.read(STATUS, "status file").strip()
        # Status 2: a member's fit failed, and the run went on and wrote every member, as one run would.
        if status not in ("0", "2"):
            self.fail(f"failed: kestor exited with status {status} (its console: "
                      f"{os.path.join(self.folder, CONSOLE)})")
        self.failed_fits = status == "2"

    def own_lines(self, name, what, header):
        """The share's lines of a table, the repeated first member dropped; `header` lines first."""
        lines = re.findall(r"[^\n]*\n|[^\n]+$", self.read(name, what))
        expected = header + self.count + (1 if self.primed else 0)
        if len(lines) != expected or not all(line.endswith("\n") for line in lines):
            self.fail(f"{what} '{os.path.join(self.folder, name)}' has {len(lines)} lines, expected {expected}")
        return lines[:header], lines[header + (1 if self.primed else 0):]


def renumbered(line, number, pattern, form, share, what):
    m = re.match(pattern, line)
    if not m:
        share.fail(f"{what}: expected a member number at the start of '{line.rstrip()}'")
    return form % number + line[m.end():]


def renumbered_list_line(line, local, number, names, energies, share):
    """A line of the list table with the member number before each spectrum name made `number`.

    Each spectrum gives "%5d" (the member number from 1), with member directories " %6.2f" (the energy), then
    " " and its name; then come the parameters."""
    pieces, i = [], 0
    for name in names:
        own = "%5d" % local
        if not line.startswith(own, i):
            share.fail(f"kestor-lst.txt: expected member number {local} before '{name}' in '{line.rstrip()}'")
        pieces.append("%5d" % number)
        i += len(own)
        j = i
        if energies:
            energy = re.compile(r" +[^ ]+").match(line, i)
            j = energy.end() if energy else i
        if not line.startswith(" " + name, j):
            share.fail(f"kestor-lst.txt: expected '{name}' in '{line.rstrip()}'")
        pieces.append(line[i:j + 1 + len(name)])
        i = j + 1 + len(name)
    return "".join(pieces) + line[i:]


def member_object(share, manifest, name, global_number):
    """The member's object of its copy `<base>-f<n>.json`, numbered as in one run on the whole list."""
    copy = f"{base_name(name)}-f{manifest['fit_number']}.json"
    path = copy if os.path.isabs(copy) else os.path.join(share.folder, copy)
    text = share.read(path, "member copy")
    try:
        a, b = value_span(text, 0, "members")
        elements = array_elements(text, a)
        if len(elements) != 1:
            raise ValueError(f"{len(elements)} members, expected 1")
        start, end = elements[0]
        member = text[start:end]
        na, nb = value_span(member, 0, "member")
    except ValueError as e:
        share.fail(f"member copy '{path}' is not a member's kestor.json: {e}")
    return text, (a, b), member[:na] + str(global_number) + member[nb:]


def merge(args):
    out = os.path.abspath(args.out)
    manifest = read_manifest(out)
    shares = [Share(out, manifest, k) for k in range(len(manifest["shares"]))]
    for share in shares:
        share.check_finished()
    spectra = manifest["spectra_per_member"]

    csv_rows, lst_rows, objects, csv_header, head = [], [], [], None, None
    for share in shares:
        header, rows = share.own_lines("kestor.csv", "table", 1)
        if csv_header is None:
            csv_header = header[0]
        elif header[0] != csv_header:
            share.fail("kestor.csv has other columns than share 0's: the shares did not fit the same model")
        _, lst = share.own_lines("kestor-lst.txt", "list table", 0)
        names = read_names(os.path.join(share.folder, manifest["list_file"]), spectra)
        names = names[1:] if share.primed else names
        skipped = 1 if share.primed else 0
        for k in range(share.count):
            number = share.first + k
            csv_rows.append(renumbered(rows[k], number, r"[0-9]+", "%d", share, "kestor.csv"))
            lst_rows.append(renumbered_list_line(lst[k], skipped + k + 1, number + 1, [n for n, _ in names[k]],
                                                 manifest["member_directories"], share))
            document, span, member = member_object(share, manifest, names[k][0][0], number)
            if head is None:
                head = (document, span)
            objects.append(member)

    document, (a, b) = head
    prefix = document[:a]
    if manifest["share_control_file"] != manifest["control_file"]:
        ca, cb = value_span(prefix + "[]}", 0, "control_file")
        prefix = prefix[:ca] + json.dumps(manifest["control_file"], ensure_ascii=False) + prefix[cb:]
    first_name = read_names(os.path.join(shares[0].folder, manifest["list_file"]), spectra)[0][0][0]
    tag = run_tag(base_name(first_name))
    lst = "".join(lst_rows)
    outputs = {"kestor.json": prefix + "[" + ",".join(objects) + "]" + document[b:],
               "kestor.csv": csv_header + "".join(csv_rows),
               "kestor-lst.txt": lst,
               f"{tag}-f{manifest['fit_number']}.lst": lst}
    into = os.path.abspath(args.into or out)
    put_in_place(into, outputs)
    print(f"{manifest['members']} members of {len(shares)} shares merged into {into}: "
          + ", ".join(outputs))
    failed = [share.label for share in shares if share.failed_fits]
    if failed:
        print("kestor_array: a fit failed in " + ", ".join(failed) + " (exit status 2, as one run's)",
              file=sys.stderr)
        return 2
    return 0


def put_in_place(folder, outputs):
    """Writes every file under a temporary name first, then renames them all: nothing or everything."""
    written = []
    try:
        for name, text in outputs.items():
            path = os.path.join(folder, name)
            fd, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(name)}.", dir=os.path.dirname(path))
            written.append((temporary, path))
            with os.fdopen(fd, "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
                f.write(text)
            os.chmod(temporary, 0o666 & ~current_umask())
    except OSError as e:
        for temporary, _ in written:
            os.remove(temporary)
        raise Failure(f"cannot write into '{folder}': {e.strerror}") from None
    for temporary, path in written:
        os.rename(temporary, path)


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


# ---------------------------------------------------------------- command line

def parser():
    p = argparse.ArgumentParser(prog="kestor_array.py", description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="command", required=True)
    s = sub.add_parser("split", help="cut a List run into shares")
    s.add_argument("-C", dest="folder", default=".", help="the List run's working folder (default: .)")
    s.add_argument("-i", dest="control", default="kestor.ini", help="its control file (default: kestor.ini)")
    s.add_argument("-f", dest="fit_number", type=int, required=True, help="the fit number of the run")
    s.add_argument("shares", type=int)
    s.add_argument("out")
    s.set_defaults(action=split)
    r = sub.add_parser("run", help="fit one share")
    r.add_argument("--kestor", default=os.environ.get("KESTOR", "kestor"), help="the program (default: kestor)")
    r.add_argument("-j", dest="threads", type=int, help="threads (default: $SLURM_CPUS_PER_TASK, else kestor's)")
    r.add_argument("out")
    r.add_argument("task", nargs="?", help="the share (default: $SLURM_ARRAY_TASK_ID)")
    r.set_defaults(action=run)
    b = sub.add_parser("submit", help="submit the shares as a Slurm job array")
    b.add_argument("--kestor", default=os.environ.get("KESTOR", "kestor"))
    b.add_argument("--cpus-per-task", type=int, default=1)
    b.add_argument("--max-running", type=int, help="at most this many array tasks at once")
    b.add_argument("--merge", action="store_true", help="also submit the merge, after the whole array")
    b.add_argument("--print", action="store_true", help="print the batch script, submit nothing")
    b.add_argument("out")
    b.add_argument("sbatch", nargs=argparse.REMAINDER, help="-- then arguments for sbatch")
    b.set_defaults(action=submit)
    m = sub.add_parser("merge", help="join the shares' tables")
    m.add_argument("--into", help="the folder of the merged files (default: OUT)")
    m.add_argument("out")
    m.set_defaults(action=merge)
    return p


def main(argv=None):
    args = parser().parse_args(argv)
    try:
        return args.action(args)
    except Failure as e:
        print(f"kestor_array: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
