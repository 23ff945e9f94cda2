// The compiled part of the package bipedkin, bipedkin._core: it hands NumPy
// arrays to the C library and raises the library's refusals. Every argument
// is checked, converted and worded in Python (bipedkin/_evaluate.py), and
// the library checks what it is handed: nothing is checked here twice.
//
// The one exception is a shortcut for the common call of evaluate (names
// the list has, states in a C-contiguous float64 array, plain options):
// the function bipedkin.evaluate is made here, takes such a call through
// CPython's vectorcall without a Python frame, and hands any other call, as
// it came, to the function written in Python, which words every refusal.
//
// Layout. The library writes each state's result column-major (rows x cols)
// and reads N states as 44 x N column-major, which is a C-contiguous (N, 44)
// array, read in place. A result is returned as the library writes it:
// (rows, cols) per state with strides (8, rows*8), (N, rows, cols) with
// (rows*cols*8, 8, rows*8); a derivative has the 44 columns of each state's
// block last, stride rows*cols*8.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cerrno>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bipedkin.h"
#include "viewer/motion.hpp"
#include "viewer/output_file.hpp"

namespace py = pybind11;

namespace {

using npy = py::detail::npy_api;
constexpr Py_ssize_t state_size = BIPEDKIN_STATE_SIZE;

// A row of the library's list.
struct Row {
  const bipedkin_evaluator* evaluator;
  Py_ssize_t rows, cols;
  bool scalar;     // its input is one number, never read
  Py_ssize_t input;  // the doubles of one input (44 a state; 66, 76 or 54 for the dynamics that take more)
  bool needs_inertias;  // a dynamics row, bound to inertial parameters before it is run
  Py_ssize_t size() const { return rows * cols; }
};

// A set of inertial parameters of the C library, bipedkin._core.Inertias:
// made from JSON, never changed, freed with its last reference.
struct Inertias {
  bipedkin_inertias* p = nullptr;
  explicit Inertias(bipedkin_inertias* made) : p(made) {}
  Inertias(const Inertias&) = delete;
  Inertias& operator=(const Inertias&) = delete;
  ~Inertias() { bipedkin_inertias_free(p); }
};

std::vector<Row> list;                 // every row, in the library's order
PyObject* positions = nullptr;         // {name: position in list}
PyObject* in_python = nullptr;         // bipedkin._evaluate's evaluate, for what the shortcut leaves
PyObject* numpy_bool = nullptr;        // numpy.bool_
PyObject* keywords[4] = {};            // fast, threads, out, derivative, interned
unsigned long main_thread = 0;         // where Python runs signal handlers
double memory = HUGE_VAL;              // the machine's memory, bytes

// The result's shape for n states (-1: one state) and the strides of the
// layout returned (above). At most four dimensions, held in place.
struct Layout {
  int ndim = 0;
  Py_ssize_t dims[4] = {};
  Py_ssize_t strides[4] = {};

  Layout(const Row& r, Py_ssize_t n, bool derivative) {
    constexpr Py_ssize_t d = sizeof(double);
    if (n >= 0) add(n, r.size() * d * (derivative ? r.input : 1));
    if (r.cols == 1) {
      add(r.rows, d);
    } else if (r.rows == 1) {
      add(1, r.cols * d);
      add(r.cols, d);
    } else {
      add(r.rows, d);
      add(r.cols, r.rows * d);
    }
    if (derivative) add(r.input, r.size() * d);
  }

  void add(Py_ssize_t extent, Py_ssize_t stride) {
    dims[ndim] = extent;
    strides[ndim++] = stride;
  }

  PyObject* empty() const {
    auto& api = npy::get();
    return api.PyArray_NewFromDescr_(api.PyArray_Type_, api.PyArray_DescrFromType_(npy::NPY_DOUBLE_), ndim,
                                     const_cast<Py_ssize_t*>(dims), const_cast<Py_ssize_t*>(strides), nullptr, 0,
                                     nullptr);
  }

  // Whether a (an array of this shape) has these strides wherever they
  // matter: an extent of 1 has none that matters, an empty array none at all.
  bool laid_out(const py::array& a) const {
    if (a.ndim() != ndim || !std::equal(dims, dims + ndim, a.shape())) return false;
    if (std::find(dims, dims + ndim, 0) != dims + ndim) return true;
    for (int i = 0; i < ndim; ++i) {
      if (dims[i] != 1 && a.strides(i) != strides[i]) return false;
    }
    return true;
  }
};

// Asked by the library between chunks of a batch on the main thread: runs
// the signal handlers, and stops the batch when one raised (Ctrl-C's
// KeyboardInterrupt, which the caller then finds set).
int keep_going(void*) {
  const PyGILState_STATE held = PyGILState_Ensure();
  const bool going = PyErr_CheckSignals() == 0;
  PyGILState_Release(held);
  return going ? 1 : 0;
}

// The library's one call: n states (-1: one state) of x, with the
// interpreter lock released for a batch.
bipedkin_status run_library(const bipedkin_evaluator* const* members, std::size_t k, const double* x, Py_ssize_t n,
                            double* const* outs, double* const* douts, unsigned flags, unsigned threads) {
  bipedkin_options options{flags, threads, nullptr, nullptr};
  const auto call = [&] {
    return bipedkin_run(members, k, x, n < 0 ? 1 : static_cast<std::size_t>(n), outs, douts, &options);
  };
  if (n < 0) return call();
  if (PyThread_get_thread_ident() == main_thread) options.keep_going = keep_going;
  bipedkin_status status;
  Py_BEGIN_ALLOW_THREADS
  status = call();
  Py_END_ALLOW_THREADS
  // A signal's exception raised as the last chunk was taken: the run is
  // complete, and the exception goes on all the same.
  return status == BIPEDKIN_OK && PyErr_Occurred() != nullptr ? BIPEDKIN_STOPPED : status;
}

// A refusal of the library as ValueError; a stop leaves the exception that
// stopped it.
void raise(bipedkin_status status) {
  if (status != BIPEDKIN_STOPPED || !PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, bipedkin_last_error());
}

// The doubles of an array the library writes, which must be float64,
// writeable and hold exactly `count` of them side by side, in any order of
// its axes: nothing the library writes falls outside it.
// Whether o is a NumPy array of native float64.
bool float64_array(PyObject* o) {
  if (!npy::get().PyArray_Check_(o)) return false;
  const auto* type = py::detail::array_descriptor_proxy(py::detail::array_proxy(o)->descr);
  return type->type_num == npy::NPY_DOUBLE_ && type->byteorder != (std::endian::native == std::endian::little ? '>' : '<');
}

double* doubles_of(py::handle a, Py_ssize_t count) {
  if (!float64_array(a.ptr())) throw py::type_error("an output must be a float64 array");
  auto array = py::reinterpret_borrow<py::array>(a);
  if (!array.writeable() || array.size() != count) throw py::value_error("an output of the wrong size or read-only");
  std::vector<std::pair<Py_ssize_t, Py_ssize_t>> axes;  // (stride, extent) of every axis that matters
  for (Py_ssize_t i = 0; i < array.ndim() && count > 0; ++i) {
    if (array.shape(i) != 1) axes.emplace_back(array.strides(i), array.shape(i));
  }
  std::sort(axes.begin(), axes.end());
  Py_ssize_t dense = sizeof(double);
  for (const auto& [stride, extent] : axes) {
    if (stride != dense) throw py::value_error("an output must have its elements side by side");
    dense *= extent;
  }
  return static_cast<double*>(array.mutable_data());
}

// The states of x (inputs of `size` doubles each), read in place: a
// C-contiguous float64 array of one (n = -1) or of n. Null where x is not
// one.
const double* states_of(PyObject* x, Py_ssize_t& n, Py_ssize_t size = state_size) {
  if (!float64_array(x)) return nullptr;
  const auto states = py::reinterpret_borrow<py::array>(x);
  constexpr int in_place = npy::NPY_ARRAY_C_CONTIGUOUS_ | npy::NPY_ARRAY_ALIGNED_;
  if ((states.flags() & in_place) != in_place) return nullptr;
  if (states.ndim() == 2 && states.shape(1) == size) {
    n = states.shape(0);
  } else if (states.ndim() == 1 && states.shape(0) == size) {
    n = -1;
  } else {
    return nullptr;
  }
  return static_cast<const double*>(states.data());
}

// The common call of evaluate, read without converting anything, or
// nothing where the call is not one: then Python's function takes it.
// Nothing here allocates but the results.
struct Call {
  static constexpr std::size_t most = 16;  // members of a set; a larger set goes through Python's function
  std::array<const bipedkin_evaluator*, most> members;
  std::array<const Row*, most> rows;
  std::size_t k = 0;
  bool several = false;
  const double* x = nullptr;
  Py_ssize_t n = -1;
  unsigned flags = BIPEDKIN_ZERO_FILL;
  unsigned threads = 0;
  PyObject* out = Py_None;
  bool derivative = false;

  static bool flag(PyObject* o, bool& value) {
    if (o != Py_True && o != Py_False && Py_TYPE(o) != reinterpret_cast<PyTypeObject*>(numpy_bool)) return false;
    value = PyObject_IsTrue(o) == 1;
    return true;
  }

  bool member(PyObject* name) {
    if (!PyUnicode_CheckExact(name)) return false;
    PyObject* at = PyDict_GetItemWithError(positions, name);
    if (at == nullptr) return PyErr_Clear(), false;  // an unknown name: Python's function words it
    const Row& r = list[PyLong_AsSize_t(at)];
    if (r.scalar || r.needs_inertias || k == most) return false;
    members[k] = r.evaluator;
    rows[k++] = &r;
    return true;
  }

  bool read(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (nargs != 2) return false;
    PyObject* given[4] = {Py_False, nullptr, Py_None, Py_False};
    for (Py_ssize_t i = 0; kwnames != nullptr && i < PyTuple_GET_SIZE(kwnames); ++i) {
      const auto key = std::find(keywords, keywords + 4, PyTuple_GET_ITEM(kwnames, i));
      if (key == keywords + 4) return false;
      given[key - keywords] = args[nargs + i];
    }
    bool fast = false;
    if (!flag(given[0], fast) || !flag(given[3], derivative)) return false;
    flags |= fast ? BIPEDKIN_FAST : 0u;
    if (given[1] != nullptr) {
      if (!PyLong_CheckExact(given[1])) return false;
      const long long t = PyLong_AsLongLong(given[1]);
      if (t < 0 || t > UINT_MAX) return PyErr_Clear(), false;
      threads = static_cast<unsigned>(t);
    }
    out = given[2];

    PyObject* name = args[0];
    several = PyList_CheckExact(name) || PyTuple_CheckExact(name);
    if (several) {
      const Py_ssize_t k = PySequence_Fast_GET_SIZE(name);
      if (k == 0 || out != Py_None) return false;
      for (Py_ssize_t i = 0; i < k; ++i) {
        if (!member(PySequence_Fast_GET_ITEM(name, i))) return false;
      }
    } else if (!member(name) || (derivative && out != Py_None)) {
      return false;
    }

    x = states_of(args[1], n);
    if (x == nullptr) return false;
    if (out != Py_None) {
      if (!float64_array(out)) return false;
      const auto o = py::reinterpret_borrow<py::array>(out);
      constexpr int writeable = npy::NPY_ARRAY_WRITEABLE_ | npy::NPY_ARRAY_ALIGNED_;
      return (o.flags() & writeable) == writeable && Layout(*rows[0], n, false).laid_out(o);
    }
    double bytes = 0;  // what is allocated, which Python's function refuses beyond the machine's memory
    for (std::size_t i = 0; i < k; ++i) bytes += std::max<double>(n, 1) * rows[i]->size() * sizeof(double) * (derivative ? 45 : 1);
    return bytes <= memory;
  }

  // The results, or nothing with an exception set. A refusal by the
  // library is left for Python's function to word (declined).
  PyObject* run(bool& declined) {
    std::array<py::object, most> values, derivatives;
    std::array<double*, most> outs, douts;
    for (std::size_t i = 0; i < k; ++i) {
      values[i] = out != Py_None ? py::reinterpret_borrow<py::object>(out)
                                 : py::reinterpret_steal<py::object>(Layout(*rows[i], n, false).empty());
      if (derivative) derivatives[i] = py::reinterpret_steal<py::object>(Layout(*rows[i], n, true).empty());
      if (!values[i] || (derivative && !derivatives[i])) return nullptr;
      outs[i] = reinterpret_cast<double*>(py::detail::array_proxy(values[i].ptr())->data);
      douts[i] = derivative ? reinterpret_cast<double*>(py::detail::array_proxy(derivatives[i].ptr())->data) : nullptr;
    }
    if (const bipedkin_status s = run_library(members.data(), k, x, n, outs.data(), derivative ? douts.data() : nullptr,
                                              flags, threads);
        s != BIPEDKIN_OK) {
      declined = s != BIPEDKIN_STOPPED;
      if (!declined) raise(s);
      return nullptr;
    }
    const auto result = [&](std::size_t i) {
      return derivative ? py::make_tuple(values[i], derivatives[i]) : values[i];
    };
    if (!several) return result(0).release().ptr();
    py::tuple all(k);
    for (std::size_t i = 0; i < k; ++i) all[i] = result(i);
    return all.release().ptr();
  }
};

PyObject* evaluate(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  Call call;
  if (call.read(args, nargs, kwnames)) {
    bool declined = false;
    try {
      if (PyObject* result = call.run(declined); result != nullptr || !declined) return result;
    } catch (py::error_already_set& e) {
      e.restore();
      return nullptr;
    }
  }
  return PyObject_Vectorcall(in_python, args, static_cast<std::size_t>(nargs), kwnames);
}

const Row& row_at(Py_ssize_t position) {
  if (position < 0 || position >= static_cast<Py_ssize_t>(list.size())) throw py::index_error("no such position");
  return list[static_cast<std::size_t>(position)];
}

// run(positions, x, outs, douts, flags, threads, inertias): the library's
// call as Python's function makes it: positions a tuple of the members'
// positions in the list, x None (for members that take a number) or a
// C-contiguous float64 array of one input or of N (N, size), size the
// longest of the members' inputs, outs a list of arrays in the layouts
// above, douts None or a list of arrays or None, inertias None or the
// Inertias the dynamics members are bound to.
PyObject* run(PyObject*, PyObject* const* args, Py_ssize_t nargs) try {
  const auto sequence = [](PyObject* o) {
    if (!PyList_Check(o) && !PyTuple_Check(o)) throw py::type_error("run takes lists or tuples");
    return PySequence_Fast_GET_SIZE(o);
  };
  if (nargs != 7) throw py::type_error("run takes 7 arguments");
  PyObject *at = args[0], *x = args[1], *outs = args[2], *douts = args[3];
  const bipedkin_inertias* inertias =
      args[6] == Py_None ? nullptr : py::reinterpret_borrow<py::object>(args[6]).cast<const Inertias&>().p;
  const Py_ssize_t k = sequence(at);
  if (sequence(outs) != k || (douts != Py_None && sequence(douts) != k)) throw py::value_error("one output per member");
  Py_ssize_t size = 0;
  for (Py_ssize_t i = 0; i < k; ++i) {
    const Row& r = row_at(PyLong_AsSsize_t(PySequence_Fast_GET_ITEM(at, i)));
    if (!r.scalar) size = std::max(size, r.input);
  }
  Py_ssize_t n = -1;
  const double* xs = x == Py_None ? nullptr : states_of(x, n, size > 0 ? size : state_size);
  if (x != Py_None && xs == nullptr) throw py::value_error("x must be a C-contiguous float64 array of one input or N");
  std::vector<const bipedkin_evaluator*> members;
  std::vector<double*> to, d_to;
  for (Py_ssize_t i = 0; i < k; ++i) {
    const Row& r = row_at(PyLong_AsSsize_t(PySequence_Fast_GET_ITEM(at, i)));
    const Py_ssize_t count = std::max<Py_ssize_t>(n, 1) * r.size();
    const bipedkin_evaluator* e = r.evaluator;
    if (r.needs_inertias && inertias != nullptr && bipedkin_bind(e, inertias, &e) != BIPEDKIN_OK) {
      throw py::value_error(bipedkin_last_error());
    }
    members.push_back(e);
    to.push_back(doubles_of(PySequence_Fast_GET_ITEM(outs, i), count));
    if (douts != Py_None) {
      PyObject* d = PySequence_Fast_GET_ITEM(douts, i);
      d_to.push_back(d == Py_None ? nullptr : doubles_of(d, count * r.input));
    }
  }
  const unsigned long flags = PyLong_AsUnsignedLong(args[4]), threads = PyLong_AsUnsignedLong(args[5]);
  if (PyErr_Occurred() != nullptr || threads > UINT_MAX) throw py::value_error("flags and threads are unsigned ints");
  const bipedkin_status s = run_library(members.data(), members.size(), xs, n, to.data(), douts != Py_None ? d_to.data() : nullptr,
                                        static_cast<unsigned>(flags), static_cast<unsigned>(threads));
  if (s != BIPEDKIN_OK) return raise(s), nullptr;
  Py_RETURN_NONE;
} catch (py::error_already_set& e) {
  e.restore();
  return nullptr;
} catch (const py::builtin_exception& e) {
  e.set_error();
  return nullptr;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled part of the package bipedkin (see help(bipedkin)): the C library's calls on NumPy arrays.";
  py::module_::import("numpy");  // loaded once here, so that no call waits on the import
  numpy_bool = py::object(py::module_::import("numpy").attr("bool_")).release().ptr();
  main_thread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page > 0) memory = static_cast<double>(pages) * static_cast<double>(page);
  const char* names[] = {"fast", "threads", "out", "derivative"};
  for (int i = 0; i < 4; ++i) keywords[i] = PyUnicode_InternFromString(names[i]);

  positions = PyDict_New();
  py::list rows;
  for (std::size_t i = 0; i < bipedkin_count(); ++i) {
    const bipedkin_evaluator* e = bipedkin_at(i);
    list.push_back(Row{e, static_cast<Py_ssize_t>(bipedkin_rows(e)), static_cast<Py_ssize_t>(bipedkin_cols(e)),
                       bipedkin_input_form(e) == BIPEDKIN_INPUT_SCALAR,
                       static_cast<Py_ssize_t>(bipedkin_input_size(e)), bipedkin_needs_inertias(e) != 0});
    PyDict_SetItemString(positions, bipedkin_name(e), py::int_(i).ptr());
    const Row& r = list.back();
    rows.append(py::make_tuple(bipedkin_name(e), r.rows, r.cols, r.scalar, r.input, r.needs_inertias));
  }

  m.attr("__version__") = bipedkin_version();
  m.attr("STATE_SIZE") = state_size;
  m.attr("COORDINATES") = BIPEDKIN_COORDINATES;
  m.attr("ZERO_FILL") = BIPEDKIN_ZERO_FILL;
  m.attr("FAST") = BIPEDKIN_FAST;
  m.attr("MEMORY") = memory;
  m.attr("HAS_VIEWER") = bipedkin::viewer::have_page();
  // (name, rows, cols, takes a number, the doubles of its input, needs
  // inertial parameters) of every row
  m.attr("LIST") = py::tuple(rows);
  m.attr("POSITIONS") = py::reinterpret_steal<py::dict>(PyDict_Copy(positions));  // the shortcut keeps its own

  m.def("fast_path", [] { return bipedkin_fast_path(); });
  // Inertias.load(path), Inertias.parse(text): the library's set of
  // inertial parameters, or its refusal (naming the file, the body and the
  // field) as ValueError.
  py::class_<Inertias>(m, "Inertias")
      .def_static("load",
                  [](const std::string& path) {
                    bipedkin_inertias* p = nullptr;
                    if (bipedkin_inertias_load(path.c_str(), &p) != BIPEDKIN_OK) throw py::value_error(bipedkin_last_error());
                    return std::make_unique<Inertias>(p);
                  })
      .def_static("parse", [](const std::string& text) {
        bipedkin_inertias* p = nullptr;
        if (bipedkin_inertias_parse(text.data(), text.size(), &p) != BIPEDKIN_OK) throw py::value_error(bipedkin_last_error());
        return std::make_unique<Inertias>(p);
      });
  // The library's refusal of a name, which names the closest ones.
  m.def("find", [](const py::str& name) {
    const bipedkin_evaluator* e = nullptr;
    if (bipedkin_find(name.cast<std::string>().c_str(), &e) != BIPEDKIN_OK) throw py::value_error(bipedkin_last_error());
    return std::find_if(list.begin(), list.end(), [e](const Row& r) { return r.evaluator == e; }) - list.begin();
  });
  m.def("layout", [](Py_ssize_t at, Py_ssize_t n, bool derivative) {
    const Layout l(row_at(at), n, derivative);
    py::tuple shape(l.ndim), strides(l.ndim);
    for (int i = 0; i < l.ndim; ++i) shape[i] = l.dims[i], strides[i] = l.strides[i];
    return py::make_tuple(shape, strides);
  });
  m.def("laid_out", [](Py_ssize_t at, Py_ssize_t n, const py::array& a) { return Layout(row_at(at), n, false).laid_out(a); });
  m.def("empty", [](Py_ssize_t at, Py_ssize_t n, bool derivative) {
    return py::reinterpret_steal<py::array>(Layout(row_at(at), n, derivative).empty());
  });
  static PyMethodDef run_method{"run", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(run)), METH_FASTCALL,
                                nullptr};
  m.attr("run") = py::reinterpret_steal<py::object>(PyCFunction_NewEx(&run_method, nullptr, nullptr));
  // The state by name, projection and foot placement: the arrays as the C
  // library takes them (C-contiguous float64, checked by the Python
  // functions in bipedkin._state), its refusals raised as ValueError.
  m.def("coordinate_name", [](std::size_t index) -> py::object {
    const char* name = bipedkin_coordinate_name(index);
    return name != nullptr ? py::str(name) : py::object(py::none());
  });
  m.def("project", [](const py::array_t<double, py::array::c_style>& x, py::array_t<double, py::array::c_style>& out) {
    bipedkin_status status;
    {
      py::gil_scoped_release unlocked;
      status = bipedkin_project(x.data(), static_cast<std::size_t>(x.size() / state_size), out.mutable_data());
    }
    if (status != BIPEDKIN_OK) throw std::invalid_argument(bipedkin_last_error());
  });
  m.def("stance_ik", [](const py::array_t<double, py::array::c_style>& base, const py::object& left,
                        const py::object& right, const py::object& seed, py::array_t<double, py::array::c_style>& q,
                        py::array_t<int, py::array::c_style>& ok, unsigned threads) {
    const auto data = [](const py::object& a) {
      return a.is_none() ? nullptr : a.cast<py::array_t<double, py::array::c_style>>().data();
    };
    const double *l = data(left), *r = data(right), *s = data(seed);
    bipedkin_status status;
    {
      py::gil_scoped_release unlocked;
      status = bipedkin_stance_ik(base.data(), l, r, s, static_cast<std::size_t>(ok.size()), q.mutable_data(),
                                  ok.mutable_data(), threads);
    }
    if (status != BIPEDKIN_OK) throw std::invalid_argument(bipedkin_last_error());
  });

  // write_motion_page(path, x, dt, times, inputs, wrench_l, wrench_r, title,
  // max_states) -> (bytes, every, note): the page of the states x (N, 44)
  // and what each optional array (None, or C-contiguous float64 of the
  // page's lengths) adds, written to path, which is opened first.
  m.def("write_motion_page", [](const std::string& path, const py::array_t<double, py::array::c_style>& x, double dt,
                                const py::object& times, const py::object& inputs, const py::object& wrench_l,
                                const py::object& wrench_r, const std::string& title, std::size_t max_states) {
    using Span = std::span<const double>;
    std::vector<py::array_t<double, py::array::c_style>> kept;  // alive while the page is made
    const auto span = [&kept](const py::object& a) {
      if (a.is_none()) return Span{};
      kept.push_back(a.cast<py::array_t<double, py::array::c_style>>());
      return Span{kept.back().data(), static_cast<std::size_t>(kept.back().size())};
    };
    kept.reserve(4);
    bipedkin::viewer::MotionOptions options{
        .dt = dt, .times = span(times), .inputs = span(inputs), .wrenches = {span(wrench_l), span(wrench_r)},
        .title = title, .max_states = max_states};
    bipedkin::viewer::Written written;
    try {
      py::gil_scoped_release unlocked;
      written = bipedkin::viewer::write_motion_page(path, x.data(), static_cast<std::size_t>(x.shape(0)), options);
    } catch (const bipedkin::viewer::OutputFile::Refused& e) {
      errno = e.error;
      PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
      throw py::error_already_set();
    }
    return py::make_tuple(written.bytes, written.every, written.note);
  });

  // evaluate = shortcut(function, doc): bipedkin.evaluate, the common call
  // here and any other in `function`; doc starts with its signature, in
  // CPython's form "evaluate(...)\n--\n\n", which inspect.signature reads.
  m.def("shortcut", [](const py::function& function, const std::string& doc) {
    static std::string text;
    static PyMethodDef method{"evaluate", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(evaluate)),
                              METH_FASTCALL | METH_KEYWORDS, nullptr};
    text = doc;
    method.ml_doc = text.c_str();
    Py_XDECREF(in_python);
    in_python = function.inc_ref().ptr();
    return py::reinterpret_steal<py::object>(PyCFunction_NewEx(&method, nullptr, py::str("bipedkin").ptr()));
  });
}
