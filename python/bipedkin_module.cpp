// The Python module bipedkin: every evaluator of the C library on one state
// or on a batch of states held in NumPy arrays.
//
// Layout. The C library writes each state's result column-major (rows x
// cols) and reads a batch as 44 x N column-major, i.e. N states of 44
// contiguous doubles: exactly a C-contiguous (N, 44) array, which is read in
// place. A column-major rows x cols block is a row-major cols x rows block,
// so a matrix result is returned as a view with the strides that make it
// (rows, cols) per state: (rows*cols*8, 8, rows*8) for a batch, (8, rows*8)
// (Fortran order) for one state. No element is copied on the way out. A
// column result (cols == 1) or a row result (rows == 1) is C-contiguous.
//
// out= takes either layout: the one evaluate returns (written in place by
// the library) or C-contiguous, into which the library writes each state's
// column-major block where its row-major block goes, and the module
// transposes each block in place.
//
// Chunks. A batch is evaluated a chunk of states at a time: one library
// call per chunk, with the caller's thread count, and the interpreter lock
// released during it. Between chunks the main thread checks for signals, so
// that Ctrl-C stops a long batch, and an x that is not read in place is
// converted to float64 a chunk at a time, so that no copy of a large (or
// broadcast) x is ever made whole.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bipedkin.h"

namespace py = pybind11;

namespace {

using npy = py::detail::npy_api;
constexpr py::ssize_t state_size = BIPEDKIN_STATE_SIZE;

struct Entry {
  const bipedkin_evaluator* evaluator;
  std::string name;
  py::ssize_t rows;
  py::ssize_t cols;
  bool scalar;  // its input is one number, never read

  py::ssize_t size() const { return rows * cols; }
  // Whether a per-state column-major block is also row-major.
  bool is_vector() const { return rows == 1 || cols == 1; }
};

// Every evaluator, read once from the library's own list, and an index by
// name (views into the entries' names, which never move once the list is
// built).
struct Registry {
  std::vector<Entry> entries;
  std::unordered_map<std::string_view, const Entry*> by_name;

  Registry() {
    const std::size_t n = bipedkin_count();
    entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const bipedkin_evaluator* e = bipedkin_at(i);
      entries.push_back(Entry{e, bipedkin_name(e), static_cast<py::ssize_t>(bipedkin_rows(e)),
                              static_cast<py::ssize_t>(bipedkin_cols(e)),
                              bipedkin_input_form(e) == BIPEDKIN_INPUT_SCALAR});
    }
    for (const Entry& e : entries) by_name.emplace(e.name, &e);
  }
};

const Registry& registry() {
  static const Registry r;
  return r;
}

std::string type_name(py::handle h) { return Py_TYPE(h.ptr())->tp_name; }

std::string shape_text(const py::ssize_t* shape, py::ssize_t ndim) {
  std::string s = "(";
  for (py::ssize_t i = 0; i < ndim; ++i) {
    if (i != 0) s += ", ";
    s += std::to_string(shape[i]);
  }
  return s + (ndim == 1 ? ",)" : ")");
}

std::string shape_text(const py::array& a) { return shape_text(a.shape(), a.ndim()); }

std::string dtype_text(const py::array& a) { return py::str(a.dtype()).cast<std::string>(); }

const Entry& lookup(py::handle name) {
  if (!PyUnicode_Check(name.ptr())) {
    throw py::type_error("the evaluator's name must be a str, got " + type_name(name));
  }
  Py_ssize_t length = 0;
  const char* text = PyUnicode_AsUTF8AndSize(name.ptr(), &length);
  if (text == nullptr) throw py::error_already_set();
  const Registry& r = registry();
  if (const auto it = r.by_name.find(std::string_view(text, static_cast<std::size_t>(length))); it != r.by_name.end()) {
    return *it->second;
  }
  // The library's own message names the closest evaluators.
  const bipedkin_evaluator* found = nullptr;
  if (std::memchr(text, '\0', static_cast<std::size_t>(length)) == nullptr &&
      bipedkin_find(text, &found) != BIPEDKIN_OK) {
    throw py::value_error(bipedkin_last_error());
  }
  throw py::value_error("no evaluator named " + py::repr(name).cast<std::string>());
}

bool is_native_float64(const py::array& a) {
  return npy::get().PyArray_EquivTypes_(py::dtype::of<double>().ptr(), a.dtype().ptr());
}

bool is_real_number_kind(char kind) { return kind == 'b' || kind == 'i' || kind == 'u' || kind == 'f'; }

// numpy.asarray(x), with numpy's complaint about x (a TypeError or a
// ValueError) turned into the evaluator's. Anything else raised on the way,
// such as KeyboardInterrupt, SystemExit or MemoryError from x's own
// __array__ or __getitem__, propagates as it is.
py::array as_array(const Entry& e, py::handle x) {
  if (py::isinstance<py::array>(x)) return py::reinterpret_borrow<py::array>(x);
  PyObject* a = npy::get().PyArray_FromAny_(x.ptr(), nullptr, 0, 0, npy::NPY_ARRAY_ENSUREARRAY_, nullptr);
  if (a == nullptr) {
    py::error_already_set error;
    const bool type = error.matches(PyExc_TypeError);
    if (!type && !error.matches(PyExc_ValueError)) throw error;
    const std::string message = e.name + ": x cannot be read as an array of numbers (" + py::str(error.value()).cast<std::string>() + ")";
    if (type) throw py::type_error(message);
    throw py::value_error(message);
  }
  return py::reinterpret_steal<py::array>(a);
}

// Refuses what is not real numbers: complex, strings, dates, records.
// Object arrays are read element by element (read_objects), which refuses
// what is not a number.
void check_numbers(const Entry& e, const py::array& a, const char* what) {
  const char kind = a.dtype().kind();
  if (is_real_number_kind(kind) || kind == 'O') return;
  throw py::type_error(e.name + ": " + what + " must be real numbers, got an array of " + dtype_text(a));
}

// The machine's memory in bytes. No result or copy larger than this is
// asked for: it could never be held, and on a system that overcommits
// memory the request could succeed only for the process to be killed when
// the pages are written.
double machine_memory() {
  static const double bytes = [] {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page > 0 ? static_cast<double>(pages) * static_cast<double>(page) : HUGE_VAL;
  }();
  return bytes;
}

std::string bytes_text(double bytes) {
  static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
  std::size_t unit = 0;
  for (; bytes >= 1024 && unit + 1 < std::size(units); ++unit) bytes /= 1024;
  char text[48];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

// Raises MemoryError, before anything is allocated, when `elements` float64
// values (counted in floating point, as the count may not fit in 64 bits)
// would not fit in the machine's memory. what names the array.
void check_fits(const Entry& e, const std::string& what, double elements) {
  const double bytes = elements * static_cast<double>(sizeof(double));
  if (bytes <= machine_memory()) return;
  const std::string message = e.name + ": " + what + " would be too large: " + bytes_text(bytes) +
                              ", more than this machine's memory (" + bytes_text(machine_memory()) + ")";
  PyErr_SetString(PyExc_MemoryError, message.c_str());
  throw py::error_already_set();
}

// One element of an array of Python objects as a real number, into *value.
// None, strings, bytes, complex numbers, and NumPy scalars and arrays of any
// other kind are refused, although NumPy's own cast to float64 reads '1.5'
// and None (as NaN); anything else is read as float() reads a number, with
// __float__ or __index__. A failure there (TypeError, ValueError, or
// OverflowError for an int beyond float64) is a refusal; any other
// exception propagates. Returns the refusal's reason, to follow the
// element's index in a message, or nothing.
std::optional<std::string> read_number(PyObject* o, double* value) {
  if (o == nullptr || o == Py_None) return std::string(" is None");
  if (PyFloat_Check(o)) {
    *value = PyFloat_AS_DOUBLE(o);
    return std::nullopt;
  }
  if (PyUnicode_Check(o) || PyBytes_Check(o) || PyByteArray_Check(o) || PyComplex_Check(o)) {
    return " is a " + type_name(o);
  }
  // Kept for the life of the process, as numpy_bool in read_fast.
  static const py::handle numpy_generic = py::object(py::module_::import("numpy").attr("generic")).release();
  const bool numpy_scalar = PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(numpy_generic.ptr()));
  if (numpy_scalar || py::isinstance<py::array>(o)) {
    const py::dtype kind = numpy_scalar ? py::reinterpret_steal<py::dtype>(npy::get().PyArray_DescrFromScalar_(o))
                                        : py::reinterpret_borrow<py::array>(o).dtype();
    if (!is_real_number_kind(kind.kind())) {
      return " is a " + type_name(o) + " of " + py::str(py::handle(kind)).cast<std::string>();
    }
    if (!numpy_scalar && py::reinterpret_borrow<py::array>(o).ndim() != 0) {
      return " is an array of shape " + shape_text(py::reinterpret_borrow<py::array>(o));
    }
  }
  // The element is held while its own code runs, which could replace it in
  // the array.
  const py::object held = py::reinterpret_borrow<py::object>(o);
  const double v = PyFloat_AsDouble(o);
  if (v == -1.0 && PyErr_Occurred() != nullptr) {
    py::error_already_set error;
    if (!error.matches(PyExc_TypeError) && !error.matches(PyExc_ValueError) && !error.matches(PyExc_OverflowError)) {
      throw error;
    }
    return ": " + py::str(error.value()).cast<std::string>();
  }
  *value = v;
  return std::nullopt;
}

// The states of x: n states (-1 for the single state of a (44,) array) in
// array, x itself or a float64 copy of it. in_place: array is C-contiguous,
// aligned, native float64, and the library reads it where it is; any other
// array of real numbers is converted a chunk of states at a time.
struct States {
  py::array array;
  py::ssize_t n;
  bool in_place;
  const double* data() const { return static_cast<const double*>(array.data()); }
};

States read_states(const Entry& e, py::handle x) {
  if (x.is_none()) throw py::type_error(e.name + ": x is None; it takes one state of shape (44,) or N states of shape (N, 44)");
  py::array a = as_array(e, x);
  check_numbers(e, a, "x");
  const bool single = a.ndim() == 1 && a.shape(0) == state_size;
  const bool batch = a.ndim() == 2 && a.shape(1) == state_size;
  if (!single && !batch) {
    throw py::value_error(e.name + ": x has shape " + shape_text(a) +
                          "; it takes one state of shape (44,) or N states of shape (N, 44)");
  }
  constexpr int in_place = npy::NPY_ARRAY_C_CONTIGUOUS_ | npy::NPY_ARRAY_ALIGNED_;
  const bool readable = is_native_float64(a) && (a.flags() & in_place) == in_place;
  return States{a, single ? -1 : a.shape(0), readable};
}

// An array of Python objects, read element by element into a C-contiguous
// float64 array of its shape: whole, before anything is evaluated, so that
// a refusal comes before any of out is written.
py::array read_objects(const Entry& e, const py::array& a) {
  const bool batch = a.ndim() == 2;
  const py::ssize_t n = batch ? a.shape(0) : 1;
  check_fits(e, "a float64 copy of x (an array of Python objects, read whole first), shape " + shape_text(a) + ",",
             static_cast<double>(n) * static_cast<double>(state_size));
  py::array_t<double> copy(std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim()));
  double* to = copy.mutable_data();
  const char* base = static_cast<const char*>(a.data());
  const py::ssize_t state_stride = batch ? a.strides(0) : 0, element_stride = a.strides(a.ndim() - 1);
  for (py::ssize_t i = 0; i < n; ++i) {
    // Ctrl-C reaches a long read too (the check is a flag's test when no
    // signal has come).
    if (i % 4096 == 4095 && PyErr_CheckSignals() != 0) throw py::error_already_set();
    for (py::ssize_t j = 0; j < state_size; ++j, ++to) {
      PyObject* o = nullptr;
      std::memcpy(&o, base + i * state_stride + j * element_stride, sizeof o);
      if (const std::optional<std::string> why = read_number(o, to)) {
        const std::string index = batch ? std::to_string(i) + ", " + std::to_string(j) : std::to_string(j);
        throw py::type_error(e.name + ": x cannot be read as float64 (x[" + index + "]" + *why + ")");
      }
    }
  }
  return copy;
}

// What of x is copied before any state is evaluated: an array of Python
// objects, and a single state that is not read in place.
void copy_up_front(const Entry& e, States& states) {
  if (states.array.dtype().kind() == 'O') {
    states.array = read_objects(e, states.array);
    states.in_place = true;
  } else if (!states.in_place && states.n < 0) {
    PyObject* c = npy::get().PyArray_FromAny_(states.array.ptr(), py::dtype::of<double>().release().ptr(), 0, 0,
                                              npy::NPY_ARRAY_C_CONTIGUOUS_ | npy::NPY_ARRAY_ALIGNED_ |
                                                  npy::NPY_ARRAY_FORCECAST_ | npy::NPY_ARRAY_ENSUREARRAY_,
                                              nullptr);
    if (c == nullptr) throw py::error_already_set();
    states.array = py::reinterpret_steal<py::array>(c);
    states.in_place = true;
  }
}

// Rows [first, first + m) of an (N, 44) array, as a view of it.
py::array rows_of(const py::array& a, std::size_t first, std::size_t m) {
  const auto start = static_cast<py::ssize_t>(first);
  return py::array(a.dtype(), {static_cast<py::ssize_t>(m), state_size}, {a.strides(0), a.strides(1)},
                   static_cast<const char*>(a.data()) + start * a.strides(0), a);
}

// A scalar-input evaluator takes one real number, whose value it never reads.
void check_scalar(const Entry& e, py::handle x) {
  if (PyFloat_Check(x.ptr()) || PyLong_Check(x.ptr())) return;
  if (x.is_none()) throw py::type_error(e.name + ": takes one number (its value is never read), got None");
  const py::array a = as_array(e, x);
  if (!is_real_number_kind(a.dtype().kind())) {
    throw py::type_error(e.name + ": takes one real number (its value is never read), got " +
                         (a.ndim() == 0 ? "a " + dtype_text(a) : "an array of " + dtype_text(a)));
  }
  if (a.ndim() != 0) {
    throw py::value_error(e.name + ": takes one number (its value is never read), not an array; got shape " +
                          shape_text(a));
  }
}

unsigned read_threads(const Entry& e, py::handle threads) {
  PyObject* index = PyBool_Check(threads.ptr()) ? nullptr : PyNumber_Index(threads.ptr());
  if (index == nullptr) {
    // Only "not an integer" is the caller's mistake; whatever else the
    // object's __index__ raised goes on as it is.
    if (PyErr_Occurred() != nullptr && !PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
    throw py::type_error(e.name + ": threads must be an int, got " + type_name(threads));
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(index, &overflow);
  Py_DECREF(index);
  if (overflow < 0 || (overflow == 0 && v < 0)) {
    throw py::value_error(e.name + ": threads must be 0 (the library chooses) or a count of threads, got " +
                          py::repr(threads).cast<std::string>());
  }
  if (overflow > 0 || v > static_cast<long long>(UINT_MAX)) {
    throw py::value_error(e.name + ": threads must be at most " + std::to_string(UINT_MAX) + ", got " +
                          py::repr(threads).cast<std::string>());
  }
  return static_cast<unsigned>(v);
}

bool read_fast(const Entry& e, py::handle fast) {
  if (PyBool_Check(fast.ptr())) return fast.ptr() == Py_True;
  // Kept for the life of the process: no reference is dropped after the
  // interpreter has gone.
  static const py::handle numpy_bool = py::object(py::module_::import("numpy").attr("bool_")).release();
  if (py::isinstance(fast, numpy_bool)) return PyObject_IsTrue(fast.ptr()) == 1;
  throw py::type_error(e.name + ": fast must be True or False, got " + type_name(fast));
}

// The result's shape for n states (-1: one state), and the strides of the
// layout evaluate returns. At most three dimensions, held in place: a
// single-state call allocates nothing but its result.
//
// With `derivative`, the shape of the derivative with respect to the state:
// the result's shape and 44 more, the library's layout, each state's
// (rows * cols) x 44 block column-major.
struct ResultShape {
  int ndim = 0;
  py::ssize_t dims[4] = {};
  py::ssize_t strides[4] = {};

  ResultShape(const Entry& e, py::ssize_t n, bool derivative = false) {
    constexpr py::ssize_t d = sizeof(double);
    if (n >= 0) add(n, e.size() * d * (derivative ? state_size : 1));
    if (e.cols == 1) {
      add(e.rows, d);
    } else if (e.rows == 1) {
      add(e.rows, e.cols * d);
      add(e.cols, d);
    } else {
      add(e.rows, d);
      add(e.cols, e.rows * d);
    }
    if (derivative) add(state_size, e.size() * d);
  }

  void add(py::ssize_t extent, py::ssize_t stride) {
    dims[ndim] = extent;
    strides[ndim++] = stride;
  }

  std::string text() const { return shape_text(dims, ndim); }

  bool same_shape(const py::array& a) const {
    return a.ndim() == ndim && std::equal(dims, dims + ndim, a.shape());
  }

  // Whether a (of this shape) has these strides wherever they matter: an
  // extent of 1 has no stride that matters, an empty array none at all.
  bool same_layout(const py::array& a) const {
    if (std::find(dims, dims + ndim, 0) != dims + ndim) return true;
    for (int i = 0; i < ndim; ++i) {
      if (dims[i] != 1 && a.strides(i) != strides[i]) return false;
    }
    return true;
  }

  py::array allocate() const {
    auto& api = npy::get();
    PyObject* a = api.PyArray_NewFromDescr_(api.PyArray_Type_, py::dtype::of<double>().release().ptr(), ndim,
                                            const_cast<py::ssize_t*>(dims), const_cast<py::ssize_t*>(strides),
                                            nullptr, 0, nullptr);
    if (a == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::array>(a);
  }
};

enum class Layout { per_state_column_major, row_major };

Layout check_out(const Entry& e, py::handle out, const ResultShape& shape) {
  if (!py::isinstance<py::array>(out)) {
    throw py::value_error(e.name + ": out must be a NumPy array of float64 and shape " + shape.text() +
                          ", got " + type_name(out));
  }
  const auto a = py::reinterpret_borrow<py::array>(out);
  if (!is_native_float64(a)) throw py::value_error(e.name + ": out has dtype " + dtype_text(a) + "; it must be float64");
  if (!shape.same_shape(a)) {
    throw py::value_error(e.name + ": out has shape " + shape_text(a) + "; the result's shape is " + shape.text());
  }
  if (!a.writeable()) throw py::value_error(e.name + ": out is not writeable");
  if ((a.flags() & npy::NPY_ARRAY_ALIGNED_) == 0) throw py::value_error(e.name + ": out is not aligned");
  if (shape.same_layout(a)) return Layout::per_state_column_major;
  if ((a.flags() & npy::NPY_ARRAY_C_CONTIGUOUS_) != 0) return Layout::row_major;
  throw py::value_error(e.name + ": out must be C-contiguous (or laid out as evaluate returns its result), got strides " +
                        shape_text(a.strides(), a.ndim()));
}

// The addresses an array's elements span, [first, last), whatever its
// strides (a strided or broadcast x is read where it is).
std::pair<std::uintptr_t, std::uintptr_t> span(const py::array& a) {
  std::uintptr_t first = reinterpret_cast<std::uintptr_t>(a.data());
  if (a.size() == 0) return {first, first};
  std::uintptr_t last = first + static_cast<std::uintptr_t>(a.itemsize());
  for (py::ssize_t i = 0; i < a.ndim(); ++i) {
    const py::ssize_t reach = (a.shape(i) - 1) * a.strides(i);
    (reach < 0 ? first : last) += static_cast<std::uintptr_t>(reach);
  }
  return {first, last};
}

bool overlaps(const py::array& a, const py::array& b) {
  const auto [a0, a1] = span(a);
  const auto [b0, b1] = span(b);
  return a0 < a1 && b0 < b1 && a0 < b1 && b0 < a1;
}

// One state's column-major block into its row-major place.
void transpose(const Entry& e, const double* from, double* to) {
  const auto rows = static_cast<std::size_t>(e.rows), cols = static_cast<std::size_t>(e.cols);
  for (std::size_t j = 0; j < cols; ++j) {
    for (std::size_t i = 0; i < rows; ++i) to[i * cols + j] = from[j * rows + i];
  }
}

// Evaluates one state (x null for a scalar-input evaluator) into out, laid
// out as layout says.
void run_one(const Entry& e, const double* x, double* out, Layout layout, unsigned flags) {
  bipedkin_status status = BIPEDKIN_OK;
  if (layout == Layout::per_state_column_major) {
    status = bipedkin_eval(e.evaluator, x, out, flags);
  } else {
    std::vector<double> block(static_cast<std::size_t>(e.size()));
    status = bipedkin_eval(e.evaluator, x, block.data(), flags);
    transpose(e, block.data(), out);
  }
  if (status != BIPEDKIN_OK) throw std::runtime_error(e.name + ": " + bipedkin_last_error());
}

// States per chunk and per thread the library is expected to use: 2^17
// states take from about 2 ms (the cheapest evaluators, fast) to about 0.1 s
// (the dearest, exact) on one core, long enough that starting the chunk's
// threads and checking for signals cost nothing measurable, short enough
// that Ctrl-C stops a batch at once.
constexpr std::size_t states_per_worker = std::size_t{1} << 17;

// The states of one chunk: states_per_worker for each thread the library
// will start for it (the caller's count, at most one per core, or one per
// core when the library chooses). The count given to the library is the
// caller's, unchanged: the library decides how many threads a chunk gets.
std::size_t chunk_states(unsigned threads) {
  static const std::size_t cores = std::max(std::thread::hardware_concurrency(), 1u);
  return states_per_worker * (threads == 0 ? cores : std::min<std::size_t>(threads, cores));
}

// The main thread's id, the one thread where Python runs signal handlers.
unsigned long main_thread_id = 0;

// Runs evaluate_chunk(xs, first, m) on every chunk of `chunk` states of
// states, in order, with the GIL released, until it returns false: xs holds
// states [first, first + m), read in place or converted to float64 into a
// scratch array. Between chunks, on the main thread, a signal's handler runs
// and its exception (KeyboardInterrupt for Ctrl-C) stops the batch.
template <class F>
void over_chunks(const States& states, std::size_t chunk, const F& evaluate_chunk) {
  const auto count = static_cast<std::size_t>(states.n);
  bool going = true;
  const bool signals_here = PyThread_get_thread_ident() == main_thread_id;
  if (states.in_place && !signals_here) {
    // No signal's handler runs on this thread and x needs no converting:
    // nothing between chunks needs the GIL.
    py::gil_scoped_release unlocked;
    for (std::size_t first = 0; first < count && going; first += chunk) {
      going = evaluate_chunk(states.data() + first * state_size, first, std::min(chunk, count - first));
    }
  } else {
    // x converted to float64 a chunk at a time, into this.
    std::optional<py::array> scratch;
    if (!states.in_place) scratch = py::array_t<double>({static_cast<py::ssize_t>(chunk), state_size});
    for (std::size_t first = 0; first < count && going; first += chunk) {
      if (first > 0 && signals_here && PyErr_CheckSignals() != 0) throw py::error_already_set();
      const std::size_t m = std::min(chunk, count - first);
      const double* xs = nullptr;
      if (states.in_place) {
        xs = states.data() + first * state_size;
      } else {
        if (npy::get().PyArray_CopyInto_(rows_of(*scratch, 0, m).ptr(), rows_of(states.array, first, m).ptr()) != 0) {
          throw py::error_already_set();
        }
        xs = static_cast<const double*>(scratch->data());
      }
      py::gil_scoped_release unlocked;
      going = evaluate_chunk(xs, first, m);
    }
  }
}

// Evaluates the n >= 0 states of x into out, laid out as layout says, a
// chunk at a time, each chunk in one library call with the GIL released.
// Between chunks, on the main thread, a signal's handler runs and its
// exception (KeyboardInterrupt for Ctrl-C) stops the batch: the result is
// then dropped, but an out= keeps the states done before the stop.
void run_batch(const Entry& e, const States& states, double* out, Layout layout, unsigned flags, unsigned threads) {
  const auto count = static_cast<std::size_t>(states.n);
  if (count == 0) return;
  const auto size = static_cast<std::size_t>(e.size());
  const std::size_t chunk = std::min(count, chunk_states(threads));
  // A C-contiguous out is written by the library in its own layout, each
  // state's block where the state's row-major block goes, and then
  // transposed in place. On one thread the library writes a piece of a few
  // states at a time, transposed while it is still in cache; on more, the
  // whole chunk in one call, so that its threads are started once a chunk.
  const bool transposed = layout == Layout::row_major;
  const std::size_t piece =
      transposed && threads == 1 ? std::max<std::size_t>(64, (std::size_t{1} << 15) / size / 64 * 64) : chunk;
  std::vector<double> block(transposed ? size : 0);

  bipedkin_status status = BIPEDKIN_OK;
  std::string failure;
  // States [first, first + m) of x, read from xs, without the GIL.
  const auto evaluate_chunk = [&](const double* xs, std::size_t first, std::size_t m) {
    for (std::size_t p = 0; p < m && status == BIPEDKIN_OK; p += piece) {
      const std::size_t k = std::min(piece, m - p);
      double* to = out + (first + p) * size;
      status = bipedkin_eval_batch(e.evaluator, xs + p * state_size, k, to, flags, threads);
      if (status != BIPEDKIN_OK) {
        failure = bipedkin_last_error();
      } else if (transposed) {
        for (std::size_t q = 0; q < k; ++q, to += size) {
          std::copy_n(to, size, block.data());
          transpose(e, block.data(), to);
        }
      }
    }
  };

  over_chunks(states, chunk, [&](const double* xs, std::size_t first, std::size_t m) {
    evaluate_chunk(xs, first, m);
    return status == BIPEDKIN_OK;
  });
  if (status != BIPEDKIN_OK) throw std::runtime_error(e.name + ": " + failure);
}

// A list or tuple of names: every member at the same x in one library call
// a chunk (bipedkin_eval_many, which takes each sine and cosine once for
// all of them), a tuple of results in the names' order, each as evaluate
// returns it alone. x must suit every member as it would alone: a
// scalar-input evaluator takes no states, so it sets with others of its
// kind only.
py::object evaluate_many(py::handle names, py::handle x, py::handle fast, py::handle threads, py::handle out) {
  std::vector<const Entry*> members;
  for (py::handle name : names) members.push_back(&lookup(name));
  if (members.empty()) throw py::value_error("evaluate: the list of names is empty");
  const Entry& first = *members.front();
  if (!out.is_none()) {
    throw py::type_error("evaluate: out= takes the result of one name; with a list of names, leave it out");
  }
  const unsigned flags = BIPEDKIN_ZERO_FILL | (read_fast(first, fast) ? BIPEDKIN_FAST : 0u);
  const unsigned thread_count = read_threads(first, threads);

  const Entry* reader = nullptr;  // the first member that takes states
  for (const Entry* m : members) {
    if (m->scalar) {
      check_scalar(*m, x);
    } else if (reader == nullptr) {
      reader = m;
    }
  }
  std::optional<States> states;
  if (reader != nullptr) states = read_states(*reader, x);
  const py::ssize_t n = states ? states->n : -1;
  if (n > 0) {
    double elements = 0.0;
    for (const Entry* m : members) elements += static_cast<double>(n) * static_cast<double>(m->size());
    check_fits(first, "the results of the " + std::to_string(members.size()) + " names", elements);
  }
  if (states) copy_up_front(*reader, *states);

  std::vector<const bipedkin_evaluator*> evaluators;
  std::vector<py::array> results;
  std::vector<double*> outs;
  for (const Entry* m : members) {
    evaluators.push_back(m->evaluator);
    results.push_back(ResultShape(*m, n).allocate());
    outs.push_back(static_cast<double*>(results.back().mutable_data()));
  }
  const auto fail = [&] { throw std::runtime_error(std::string("evaluate: ") + bipedkin_last_error()); };
  if (n < 0) {
    if (bipedkin_eval_many(evaluators.data(), evaluators.size(), states ? states->data() : nullptr, 1, outs.data(),
                           flags, 1) != BIPEDKIN_OK) {
      fail();
    }
  } else if (n > 0) {
    const auto count = static_cast<std::size_t>(n);
    std::vector<double*> at(outs.size());
    bipedkin_status status = BIPEDKIN_OK;
    std::string failure;
    over_chunks(*states, std::min(count, chunk_states(thread_count)),
                [&](const double* xs, std::size_t from, std::size_t m) {
                  for (std::size_t i = 0; i < outs.size(); ++i) {
                    at[i] = outs[i] + from * static_cast<std::size_t>(members[i]->size());
                  }
                  status = bipedkin_eval_many(evaluators.data(), evaluators.size(), xs, m, at.data(), flags,
                                              thread_count);
                  if (status != BIPEDKIN_OK) failure = bipedkin_last_error();
                  return status == BIPEDKIN_OK;
                });
    if (status != BIPEDKIN_OK) throw std::runtime_error("evaluate: " + failure);
  }
  py::tuple tuple(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) tuple[i] = results[i];
  return tuple;
}

// derivative=True: the value and its derivative with respect to the state
// (bipedkin_eval_derivative), a chunk of states at a time with the GIL
// released, as a batch of values.
py::object evaluate_derivative(const Entry& e, py::handle x, py::handle fast, py::handle threads, py::handle out) {
  if (!out.is_none()) throw py::type_error(e.name + ": out= takes a value alone; with derivative=True, leave it out");
  if (e.scalar) {
    throw py::value_error(e.name + " takes a scalar, not a state: it has no derivative with respect to the state");
  }
  const unsigned flags = BIPEDKIN_ZERO_FILL | (read_fast(e, fast) ? BIPEDKIN_FAST : 0u);
  const unsigned thread_count = read_threads(e, threads);
  States states = read_states(e, x);
  const py::ssize_t n = states.n;
  const ResultShape value_shape(e, n), d_shape(e, n, true);
  if (n > 0) {
    check_fits(e, "the derivative, shape " + d_shape.text() + ",",
               static_cast<double>(n) * static_cast<double>(e.size()) * (state_size + 1));
  }
  copy_up_front(e, states);
  py::array value = value_shape.allocate(), d = d_shape.allocate();
  auto* to = static_cast<double*>(value.mutable_data());
  auto* d_to = static_cast<double*>(d.mutable_data());
  const auto fail = [&](const std::string& failure) { throw std::runtime_error(e.name + ": " + failure); };
  if (n < 0) {
    if (bipedkin_eval_derivative(e.evaluator, states.data(), 1, to, d_to, flags, 1) != BIPEDKIN_OK) {
      fail(bipedkin_last_error());
    }
  } else if (n > 0) {
    const auto size = static_cast<std::size_t>(e.size());
    bipedkin_status status = BIPEDKIN_OK;
    std::string failure;
    // A state's derivative costs some tens of its values: chunks of fewer
    // states, so that Ctrl-C still stops a batch at once.
    const std::size_t chunk = std::min(static_cast<std::size_t>(n), std::max<std::size_t>(chunk_states(thread_count) / 32, 1));
    over_chunks(states, chunk, [&](const double* xs, std::size_t first, std::size_t m) {
      status = bipedkin_eval_derivative(e.evaluator, xs, m, to + first * size, d_to + first * size * state_size, flags,
                                        thread_count);
      if (status != BIPEDKIN_OK) failure = bipedkin_last_error();
      return status == BIPEDKIN_OK;
    });
    if (status != BIPEDKIN_OK) fail(failure);
  }
  return py::make_tuple(value, d);
}

py::object evaluate(py::handle name, py::handle x, py::handle fast, py::handle threads, py::handle out,
                    py::handle derivative) {
  bool with_derivative = false;
  if (PyBool_Check(derivative.ptr())) {
    with_derivative = derivative.ptr() == Py_True;
  } else {
    throw py::type_error("evaluate: derivative must be True or False, got " + type_name(derivative));
  }
  if (with_derivative) {
    if (PyList_Check(name.ptr()) || PyTuple_Check(name.ptr())) {
      throw py::type_error("evaluate: derivative=True takes one name, not a list");
    }
    return evaluate_derivative(lookup(name), x, fast, threads, out);
  }
  if (PyList_Check(name.ptr()) || PyTuple_Check(name.ptr())) return evaluate_many(name, x, fast, threads, out);
  const Entry& e = lookup(name);
  const unsigned flags = BIPEDKIN_ZERO_FILL | (read_fast(e, fast) ? BIPEDKIN_FAST : 0u);
  const unsigned thread_count = read_threads(e, threads);

  std::optional<States> states;
  if (e.scalar) {
    check_scalar(e, x);
  } else {
    states = read_states(e, x);
  }
  const py::ssize_t n = states ? states->n : -1;
  const ResultShape shape(e, n);
  // The result is refused before any copy of x is made.
  if (out.is_none() && n > 0) {
    check_fits(e, "the result, shape " + shape.text() + ",", static_cast<double>(n) * static_cast<double>(e.size()));
  }
  if (states) copy_up_front(e, *states);

  const Layout layout = out.is_none() ? Layout::per_state_column_major : check_out(e, out, shape);
  py::array result = out.is_none() ? shape.allocate() : py::reinterpret_borrow<py::array>(out);
  if (!out.is_none() && states && overlaps(result, states->array)) {
    throw py::value_error(e.name + ": out shares memory with x");
  }
  auto* to = static_cast<double*>(result.mutable_data());
  if (n < 0) {
    run_one(e, states ? states->data() : nullptr, to, layout, flags);
  } else {
    run_batch(e, *states, to, layout, flags, thread_count);
  }
  return result;
}

// A function's parameters, as a Python function declares them: positional
// ones, given by position or by keyword, all required; then keyword-only
// ones, each with a default. The module's functions take *args and **kwargs
// and read them here, so that a call Python itself would refuse (fast given
// by position, a misspelt keyword, x left out) is refused with Python's own
// TypeError and words rather than pybind11's list of C++ signatures. A call
// with keywords costs less this way than through pybind11's matching of
// keywords by name, which copies the dict and makes each name a str again.
class Parameters {
 public:
  Parameters(std::string function, std::initializer_list<const char*> positional,
             std::initializer_list<std::pair<const char*, py::handle>> keyword_only)
      : function_(std::move(function)), positional_(positional.size()) {
    for (const char* name : positional) add(name, py::handle());
    for (const auto& [name, value] : keyword_only) add(name, value);
  }

  std::size_t size() const { return names_.size(); }

  // The call's arguments into values, one per parameter in order (size() of
  // them), a keyword-only parameter's default where it was not given.
  void read(const py::args& args, const py::kwargs& kwargs, py::handle* values) const {
    const auto given = static_cast<std::size_t>(PyTuple_GET_SIZE(args.ptr()));
    for (std::size_t i = 0; i < size(); ++i) {
      values[i] = i < positional_ ? (i < given ? PyTuple_GET_ITEM(args.ptr(), static_cast<Py_ssize_t>(i)) : nullptr)
                                  : defaults_[i];
    }
    // Checked in the order CPython checks a Python function's call.
    std::size_t keyword_only_given = 0;
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs.ptr(), &position, &key, &value)) {
      const std::size_t i = index_of(key);
      if (i < std::min(given, positional_)) {
        throw py::type_error(function_ + "() got multiple values for argument '" + name_text(i) + "'");
      }
      if (i >= positional_) ++keyword_only_given;
      values[i] = value;
    }
    if (given > positional_) {
      std::string message = function_ + "() takes " + count_text(positional_, "positional argument") + " but " +
                            std::to_string(given);
      if (keyword_only_given > 0) {
        message += (given == 1 ? " positional argument" : " positional arguments") + std::string(" (and ") +
                   count_text(keyword_only_given, "keyword-only argument") + ")";
      }
      throw py::type_error(message + (given == 1 && keyword_only_given == 0 ? " was given" : " were given"));
    }
    const auto missing =
        static_cast<std::size_t>(std::count_if(values, values + positional_, [](py::handle h) { return !h; }));
    if (missing > 0) {
      // 'a', 'a' and 'b', or 'a', 'b', and 'c', as CPython lists them.
      std::string list;
      for (std::size_t i = 0, k = 0; i < positional_; ++i) {
        if (values[i]) continue;
        if (k > 0) list += missing > 2 ? ", " : " ";
        if (k > 0 && k + 1 == missing) list += "and ";
        list += '\'';
        list += name_text(i);
        list += '\'';
        ++k;
      }
      throw py::type_error(function_ + "() missing " + count_text(missing, "required positional argument") + ": " +
                           list);
    }
  }

 private:
  void add(const char* name, py::handle default_value) {
    // Interned, as the keywords of a call written in Python are, and kept
    // for the life of the process.
    PyObject* interned = PyUnicode_InternFromString(name);
    if (interned == nullptr) throw py::error_already_set();
    names_.push_back(interned);
    defaults_.push_back(default_value);
  }

  // The parameter a keyword names: the same object, as a call written in
  // Python passes it, or failing that an equal str.
  std::size_t index_of(PyObject* key) const {
    for (std::size_t i = 0; i < size(); ++i) {
      if (key == names_[i].ptr()) return i;
    }
    if (!PyUnicode_Check(key)) throw py::type_error(function_ + "() keywords must be strings");
    for (std::size_t i = 0; i < size(); ++i) {
      if (PyUnicode_Compare(key, names_[i].ptr()) == 0) return i;
    }
    throw py::type_error(function_ + "() got an unexpected keyword argument '" + py::str(key).cast<std::string>() +
                         "'");
  }

  std::string name_text(std::size_t i) const { return py::str(names_[i]).cast<std::string>(); }

  static std::string count_text(std::size_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
  }

  std::string function_;
  std::size_t positional_;
  std::vector<py::handle> names_;
  std::vector<py::handle> defaults_;
};

}  // namespace

PYBIND11_MODULE(_core, m) {
  // The package's documentation is python/bipedkin/__init__.py's.
  m.doc() = "The compiled extension of the package bipedkin, whose functions it re-exports: see help(bipedkin).";

  // Loaded once here, so that a batch never waits on the import.
  py::module_::import("numpy");
  // Each docstring starts with its function's signature in CPython's form,
  // "name(parameters)\n--\n\n", which CPython gives as __text_signature__
  // (what inspect.signature and help() show) and leaves out of __doc__;
  // pybind11's own would name C++ types, and *args, **kwargs.
  py::options options;
  options.disable_function_signatures();
  registry();
  main_thread_id = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();

  m.attr("__version__") = bipedkin_version();
  m.attr("STATE_SIZE") = state_size;
  m.attr("COORDINATES") = BIPEDKIN_COORDINATES;
  const py::object info_type =
      py::module_::import("collections").attr("namedtuple")("Info", py::make_tuple("rows", "cols", "input"));
  info_type.attr("__module__") = "bipedkin";
  info_type.attr("__doc__") =
      "An evaluator's result shape (rows, cols) and input form: 'state' (x of 44 values) or 'scalar' "
      "(one number, never read).";
  m.attr("Info") = info_type;

  // Each function reads its own arguments (Parameters).
  const Parameters names_parameters("names", {}, {});
  m.def(
      "names",
      [names_parameters](const py::args& args, const py::kwargs& kwargs) {
        names_parameters.read(args, kwargs, nullptr);
        py::list names;
        for (const Entry& e : registry().entries) names.append(e.name);
        return names;
      },
      "names()\n--\n\nEvery evaluator's name, a list of str in the library's order.");

  const Parameters info_parameters("info", {"name"}, {});
  m.def(
      "info",
      [info_type, info_parameters](const py::args& args, const py::kwargs& kwargs) {
        py::handle name;
        info_parameters.read(args, kwargs, &name);
        const Entry& e = lookup(name);
        return info_type(e.rows, e.cols, e.scalar ? "scalar" : "state");
      },
      "info(name)\n--\n\nThe evaluator's Info(rows, cols, input), input 'state' or 'scalar'; ValueError for an "
      "unknown name.");

  const Parameters fast_path_parameters("fast_path", {}, {});
  m.def(
      "fast_path",
      [fast_path_parameters](const py::args& args, const py::kwargs& kwargs) {
        fast_path_parameters.read(args, kwargs, nullptr);
        return std::string(bipedkin_fast_path());
      },
      "fast_path()\n--\n\nThe path fast=True takes in this process, a str: 'avx512', 'avx2', 'sse2', or 'exact'.");

  // The defaults are kept for the life of the process (False and None are
  // anyway).
  const Parameters evaluate_parameters("evaluate", {"name", "x"},
                                          {{"fast", Py_False},
                                           {"threads", py::int_(0).release()},
                                           {"out", Py_None},
                                           {"derivative", Py_False}});
  m.def(
      "evaluate",
      [evaluate_parameters](const py::args& args, const py::kwargs& kwargs) {
        py::handle v[6];
        evaluate_parameters.read(args, kwargs, v);
        return evaluate(v[0], v[1], v[2], v[3], v[4], v[5]);
      },
      R"(evaluate(name, x, *, fast=False, threads=0, out=None, derivative=False)
--

The evaluator `name` at one state or at N states: a float64 array of shape
(rows,) or (rows, cols) for one state, (N, rows) or (N, rows, cols) for N
(rows and cols as info(name) gives them), or out.

name may be a list or tuple of names (any of them, in any order, repeated
or not): the result is then a tuple of arrays in their order, each exactly
as evaluate(name, x, ...) gives it, computed in one pass that takes each
sine and cosine the set needs once per state. out= is for one name only.

derivative=True (one name, no out=) returns (value, d): the value as above
and its derivative with respect to the state, d.shape == value.shape +
(44,), d[..., k] the derivative by x[k], exact to rounding (forward mode
through the same model code). Columns of coordinates the evaluator does
not read are exactly zero. A 'scalar' evaluator has no derivative
(ValueError).

x: one state, shape (44,), or N states, shape (N, 44); anything NumPy
  converts to real numbers, in any memory order. A C-contiguous float64
  array is read in place; any other array of real numbers (strided,
  broadcast, of another type) is converted a chunk of states at a time,
  never copied whole; an array of Python objects is read whole first, each
  element a real number (None, strings and complex numbers are refused).
  x is never written. An evaluator whose input is 'scalar' (see info) takes
  one real number instead, whose value it never reads.
fast: evaluate on packs of states with vector instructions; every element
  within max|fast - exact| / max(1, max|exact|) <= 4e-15 of the exact path
  (5e-14 for accbias_ and alphabias_, quadratic in the rates).
threads: for N states, 1 evaluates on the calling thread, k > 1 on up to k
  threads, 0 lets the library choose. Batches run with the GIL released.
out: a float64 array of the result's shape, written in place and returned:
  either C-contiguous (a matrix result is then transposed in place, state
  by state) or laid out as evaluate returns its result (written directly).

N states are evaluated a chunk at a time; Ctrl-C stops a long batch between
two chunks with KeyboardInterrupt, and out= then holds the states done
before it (the rest of out as it was).

Raises ValueError for an unknown name, a wrong shape, a negative thread
count or an unusable out; TypeError for arguments Python would refuse
(fast given by position, an unknown keyword) and for input that is not
real numbers; MemoryError for a result (or a copy of an array of Python
objects) larger than the machine's memory, before allocating it.)");
}
