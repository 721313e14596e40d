// The Python module's core (kestor._kestor): a definition read and edited as its control-file text,
// its spectra through the program's reader, and the fit through the program's library entry point.
// The package (kestor/__init__.py) builds the Python-facing classes on it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <filesystem>
#include <optional>

#include "app/library.h"
#include "input/definition.h"
#include "input/definition_edit.h"
#include "state/failure.h"

namespace py = pybind11;

namespace {

using kestor::Definition;

// A definition with the folder its relative names are read from.
struct CoreDefinition {
  // Edits never change this in place: set_line and set_commands each assign a whole new Definition
  // over it, while folder stays as readCore set it.
  Definition definition;
  std::string folder;
};

// With no base object given, py::array_t copies the values, so the array stays valid after the
// vector it came from is gone.
py::array_t<double> toArray(const std::vector<double>& values) {
  return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

// The mode is passed in separately because it is read from the parameter's group, not from the
// line.
py::dict lineDict(const kestor::ParameterLine& line, int mode) {
  py::dict d;
  d["name"] = line.name;
  d["value"] = line.value;
  d["step"] = line.step;
  d["lower"] = line.lower;
  d["upper"] = line.upper;
  d["mode"] = mode;
  d["line"] = line.line;
  return d;
}

// The folder is made absolute here, so a later change of working directory does not move it. A
// bare "fit.ini" has an empty parent path, which becomes "."; read in /work it gives "/work/". The
// normalising is purely textual and does not resolve symbolic links.
CoreDefinition readCore(const std::string& path) {
  CoreDefinition core{kestor::readDefinition(path), ""};
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  core.folder = std::filesystem::absolute(folder.empty() ? std::filesystem::path(".") : folder).lexically_normal().string();
  return core;
}

kestor::ParameterAddress address(int group, int spectrum) { return {group, spectrum}; }

// Returns (members, console, exit status), where each member is a pair of its json and a list of
// curve dicts. An exit status in the run is handed back as a value; only a thrown Failure becomes
// the Python Error.
py::tuple fit(const CoreDefinition& core, std::optional<std::vector<py::array_t<int, py::array::c_style | py::array::forcecast>>> spectra,
              int threads, bool write, std::optional<long> fitNumber) {
  kestor::FitRequest request;
  request.folder = core.folder;
  request.threads = threads;
  request.write = write;
  request.fitNumber = fitNumber;
  // None leaves request.spectra at its default, whereas an empty list still assigns an empty set
  // of counts.
  if (spectra) {
    std::vector<std::vector<int>> counts;
    // The c_style and forcecast flags make each array contiguous ints, which is what allows the
    // plain pointer range. Other number types are cast, so 3.7 arrives as 3. The counts are copied
    // while the GIL is still held.
    for (const auto& array : *spectra) counts.emplace_back(array.data(), array.data() + array.size());
    request.spectra = std::move(counts);
  }
  // A copy: another Python thread may edit the definition while this one fits.
  const Definition definition = core.definition;
  // Declared outside the block so that the result outlives it and is turned into Python objects
  // only once the GIL is held again. If the fit throws, leaving the block also takes the GIL back
  // before the translator builds its exception.
  kestor::FitRun run;
  {
    // The fit touches no Python object: other Python threads run meanwhile.
    py::gil_scoped_release release;
    run = kestor::fitDefinition(definition, request);
  }
  py::list members;
  for (const kestor::LibraryMember& member : run.members) {
    py::list curves;
    for (const kestor::CurveArrays& curve : member.curves) {
      py::dict d;
      d["channel"] = toArray(curve.channel);
      d["counts"] = toArray(curve.counts);
      d["fit"] = toArray(curve.fit);
      py::list components;
      for (const std::vector<double>& component : curve.components) components.append(toArray(component));
      d["components"] = components;
      curves.append(d);
    }
    members.append(py::make_tuple(member.json, curves));
  }
  return py::make_tuple(members, run.console, run.exitStatus);
}

}  // namespace

PYBIND11_MODULE(_kestor, m) {
  m.doc() = "kestor's library: read, edit and fit control files";
  // Kept for the module's life (a static py::object would be released after the interpreter ends).
  static PyObject* error = py::exception<kestor::Failure>(m, "Error").release().ptr();
  // An exception other than Failure leaves this lambda again, and pybind11 offers it to the next
  // translator. The lambda must stay without captures, since it is registered as a plain function
  // pointer; it reaches error because that is static.
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const kestor::Failure& e) {
      // The instance is built by hand so that exit_status can be attached before it is raised.
      // PyErr_SetObject takes its own reference, so the local one may go.
      py::object instance = py::handle(error)(e.what());
      instance.attr("exit_status") = e.exitStatus();
      PyErr_SetObject(error, instance.ptr());
    }
  });

  // No constructor is bound, so Python gets these objects from read. The properties hand out
  // converted copies: changing a returned list leaves the definition as it was.
  py::class_<CoreDefinition>(m, "CoreDefinition")
      .def_property_readonly("file_name", [](const CoreDefinition& c) { return c.definition.fileName; })
      .def_property_readonly("text", [](const CoreDefinition& c) { return c.definition.text; })
      .def_property_readonly("folder", [](const CoreDefinition& c) { return c.folder; })
      .def_property_readonly("spectrum_names", [](const CoreDefinition& c) { return c.definition.spectra.names; })
      .def_property_readonly("channel_count", [](const CoreDefinition& c) { return c.definition.spectra.channelCount; })
      .def_property_readonly("fit_ranges", [](const CoreDefinition& c) { return c.definition.spectra.fitRanges; })
      .def_property_readonly("calibration", [](const CoreDefinition& c) { return c.definition.spectra.calibration; })
      .def("entries",
           [](const CoreDefinition& c) {
             py::list entries;
             for (const kestor::ParameterEntry& e : kestor::parameterEntries(c.definition)) {
               // The last two numbers are the address that line and set_line take, the same pair
               // that find returns for a single name.
               entries.append(py::make_tuple(e.name, e.writtenName, e.address.group, e.address.spectrum));
             }
             return entries;
           })
      .def("find",
           [](const CoreDefinition& c, const std::string& name) {
             const kestor::ParameterAddress a = kestor::findParameter(c.definition, name);
             return py::make_tuple(a.group, a.spectrum);
           })
      .def("line",
           [](const CoreDefinition& c, int group, int spectrum) {
             const kestor::ParameterLine& line = kestor::parameterLineAt(c.definition, address(group, spectrum));
             return lineDict(line, c.definition.groups().at(static_cast<std::size_t>(group))->mode());
           })
      .def("set_line",
           [](CoreDefinition& c, int group, int spectrum, double value, double step, double lower, double upper) {
             // Only the four numbers are filled in; the name and the other fields keep their
             // defaults.
             kestor::ParameterLine values;
             values.value = value;
             values.step = step;
             values.lower = lower;
             values.upper = upper;
             // The assignment comes after the call has returned, so an edit that throws skips it.
             c.definition = kestor::withParameterValues(c.definition, address(group, spectrum), values);
           })
      .def("commands",
           [](const CoreDefinition& c) {
             std::vector<std::string> commands;
             for (const kestor::CommandDefinition& command : c.definition.commands) commands.push_back(command.command);
             return commands;
           })
      .def("set_commands", [](CoreDefinition& c, const std::vector<std::string>& commands) {
        c.definition = kestor::withCommands(c.definition, commands);
      })
      .def("read_spectra", [](const CoreDefinition& c) {
        py::list spectra;
        // Relative names are resolved against the stored folder. Unlike fit, this keeps the GIL
        // throughout.
        for (const std::vector<int>& counts : kestor::readDefinitionSpectra(c.definition, c.folder)) {
          spectra.append(py::array_t<int>(static_cast<py::ssize_t>(counts.size()), counts.data()));
        }
        return spectra;
      });

  m.def("read", &readCore, py::arg("path"));
  // No argument has a default, so the caller must pass all five; spectra and fit_number may be
  // None.
  m.def("fit", &fit, py::arg("definition"), py::arg("spectra"), py::arg("threads"), py::arg("write"),
        py::arg("fit_number"));
}
