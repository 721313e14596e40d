"""kestor: fit positron-lifetime spectra from Python.

    d = kestor.read("examples/two-spectra/kestor.ini")
    d["tau1"].start = 0.16
    d.commands = ["MIGRAD", "HESSE"]
    result = kestor.fit(d)
    result.members[0]["parameters"]      # exactly kestor.json's member objects
    result.curves[0][0]["fit"]           # member 0, spectrum 1: the curve file's columns

Every edit rewrites the control file's text and reads it again, so an edited definition is checked
as the program checks a control file (errors raise kestor.Error with the program's message).
"""

import collections.abc
import json

import numpy as np

from ._kestor import Error
from . import _kestor

__all__ = ["Error", "Definition", "Parameter", "Result", "read", "fit"]


class Parameter:
    """A parameter of a definition, looked up by name on every access.

    start, step, lower, upper and fixed can be set; step 0 makes the parameter a constant, which is
    what ``fixed = True`` does (``fixed = False`` gives back the step it had)."""

    def __init__(self, definition, name):
        self._definition = definition
        self._name = name
        self._address()  # an unknown name fails here

    def _address(self):
        return self._definition._core.find(self._name)

    def _line(self):
        return self._definition._core.line(*self._address())

    def _set(self, **values):
        line = self._line()
        line.update(values)
        group, spectrum = self._address()
        self._definition._core.set_line(group, spectrum, float(line["value"]), float(line["step"]),
                                        float(line["lower"]), float(line["upper"]))

    @property
    def name(self):
        """The report name: the group's name, name(s) for spectrum s."""
        group, spectrum = self._address()
        for entry in self._definition._core.entries():
            if entry[2] == group and entry[3] == spectrum:
                return entry[0]
        return self._name

    @property
    def written_name(self):
        return self._line()["name"]

    @property
    def spectrum(self):
        """The spectrum (from 1) of a per-spectrum parameter, None for a group's one line."""
        spectrum = self._address()[1]
        return None if spectrum < 0 else spectrum + 1

    @property
    def mode(self):
        return self._line()["mode"]

    @property
    def line(self):
        """The control-file line the parameter starts from."""
        return self._line()["line"]

    start = property(lambda self: self._line()["value"], lambda self, v: self._set(value=v))
    step = property(lambda self: self._line()["step"], lambda self, v: self._set(step=v))
    lower = property(lambda self: self._line()["lower"], lambda self, v: self._set(lower=v))
    upper = property(lambda self: self._line()["upper"], lambda self, v: self._set(upper=v))

    @property
    def limits(self):
        """(lower, upper); (0, 0) means no limits."""
        line = self._line()
        return (line["lower"], line["upper"])

    @limits.setter
    def limits(self, bounds):
        lower, upper = (0.0, 0.0) if bounds is None else bounds
        self._set(lower=lower, upper=upper)

    @property
    def fixed(self):
        return self._line()["step"] == 0.0

    @fixed.setter
    def fixed(self, fixed):
        key = self._address()
        step = self._line()["step"]
        if fixed:
            if step != 0.0:
                self._definition._steps[key] = step
                self._set(step=0.0)
        elif step == 0.0:
            if key not in self._definition._steps:
                raise Error(f"parameter '{self._name}' has no step to be freed with: set its step")
            self._set(step=self._definition._steps.pop(key))

    def __repr__(self):
        line = self._line()
        return (f"Parameter({self.name!r}: start {line['value']!r}, step {line['step']!r}, "
                f"limits ({line['lower']!r}, {line['upper']!r}), mode {line['mode']})")


class Commands(collections.abc.MutableSequence):
    """The definition's command list; every change is judged as a command line of the file is."""

    def __init__(self, definition):
        self._definition = definition

    def _list(self):
        return self._definition._core.commands()

    def _store(self, commands):
        self._definition._core.set_commands([str(c) for c in commands])

    def __getitem__(self, index):
        return self._list()[index]

    def __setitem__(self, index, value):
        commands = self._list()
        commands[index] = value
        self._store(commands)

    def __delitem__(self, index):
        commands = self._list()
        del commands[index]
        self._store(commands)

    def __len__(self):
        return len(self._list())

    def insert(self, index, value):
        commands = self._list()
        commands.insert(index, value)
        self._store(commands)

    def __eq__(self, other):
        return list(self) == list(other)

    def __repr__(self):
        return repr(self._list())


class Definition:
    """A control file read whole: its parameters by name, its commands, its spectra."""

    def __init__(self, core):
        self._core = core
        self._steps = {}
        read = core.read_spectra()
        # None for a sequence: its members' files are read when it is fitted.
        self._read_spectra = [np.array(s) for s in read] if read else None
        self.spectra = [np.array(s) for s in read] if read else None

    def __getitem__(self, name):
        return Parameter(self, name)

    def __contains__(self, name):
        try:
            self._core.find(name)
            return True
        except Error:
            return False

    @property
    def names(self):
        """Every report name, in the minimiser's order (a group written once for all spectra by its
        name and by name(s) for each spectrum)."""
        return [entry[0] for entry in self._core.entries()]

    @property
    def parameters(self):
        return [Parameter(self, name) for name in self.names]

    @property
    def commands(self):
        return Commands(self)

    @commands.setter
    def commands(self, commands):
        self._core.set_commands([str(c) for c in commands])

    file_name = property(lambda self: self._core.file_name)
    folder = property(lambda self: self._core.folder)
    text = property(lambda self: self._core.text, doc="The control file's text, with every edit.")
    spectrum_names = property(lambda self: self._core.spectrum_names)
    channel_count = property(lambda self: self._core.channel_count)
    fit_ranges = property(lambda self: self._core.fit_ranges)
    calibration = property(lambda self: self._core.calibration)

    def _spectra_for_fit(self, write):
        if self.spectra is None:
            return None
        counts = []
        for s, spectrum in enumerate(self.spectra):
            array = np.asarray(spectrum)
            if array.ndim != 1:
                raise Error(f"spectrum {s + 1} must be one-dimensional, it has {array.ndim} dimensions")
            if array.dtype.kind not in "iub":
                if array.dtype.kind != "f" or not np.all(np.isfinite(array)) or not np.all(array == np.trunc(array)):
                    raise Error(f"spectrum {s + 1} must hold integer counts")
            if array.size and (array.min() < -2**31 or array.max() > 2**31 - 1):
                raise Error(f"spectrum {s + 1} holds counts beyond the integer range")
            counts.append(array.astype(np.int32))
        unchanged = len(counts) == len(self._read_spectra) and all(
            a.shape == b.shape and np.array_equal(a, b) for a, b in zip(counts, self._read_spectra))
        if write:
            if not unchanged:
                raise Error("a run that writes its files reads its spectra from them: "
                            "spectra changed in memory are not written")
            return None
        return counts

    def __repr__(self):
        return f"Definition({self.file_name!r}, {len(self.names)} parameters, commands {self._core.commands()!r})"


class Result:
    """What a fit gives: ``members``, the member objects of kestor.json (dicts with exactly its keys
    and values); ``curves``, per member and spectrum the curve file's columns as arrays (channel,
    counts, fit, components); ``console``, the run's console text; ``exit_status``, the program's."""

    def __init__(self, members, curves, console, exit_status):
        self.members = members
        self.curves = curves
        self.console = console
        self.exit_status = exit_status

    def __repr__(self):
        statuses = [m["status"] for m in self.members]
        return f"Result({len(self.members)} members, status {statuses}, exit status {self.exit_status})"


def read(path):
    """Reads a control file (relative names in it are found beside it)."""
    return Definition(_kestor.read(str(path)))


def fit(source, threads=None, write=False, fit_number=None):
    """Fits a definition or a control file's path.

    threads: the threads of the fit (None: the cores the process may run on).
    write: False writes no file; True runs the program in the control file's folder and writes its
    files (results, continuation, curve files, kestor.json, kestor.csv, pictures, sequence tables).
    fit_number: the number a List sequence asks for on standard input (required for a List)."""
    definition = source if isinstance(source, Definition) else read(source)
    if threads is not None and int(threads) < 1:
        raise Error(f"threads must be at least 1, found {threads}")
    spectra = definition._spectra_for_fit(bool(write))
    records, console, status = _kestor.fit(definition._core, spectra, 0 if threads is None else int(threads),
                                           bool(write), fit_number)
    members = [json.loads(record) for record, _ in records]
    curves = [curve_list for _, curve_list in records]
    return Result(members, curves, console, status)
