// cab._cab: the library from Python. Line sets and queries come in as NumPy arrays (any
// integer dtype, any strides and byte order, read-only or not) or sequences of triples
// and are copied into the library's own records while the GIL is held; the searches and
// completions then run with the GIL released, a query set on several threads, each with
// its own crossing_query on the one line set. Results go out as NumPy arrays (answers,
// explanations) or bytes (completions). The library returns statuses; they are raised
// here as cab.InputError and cab.ContractError (both ValueError) in the programs' words,
// and as MemoryError for exhausted memory.
//
// Limits: those of the library (a coefficient a signed 32-bit integer; the bracket
// programs' pattern lengths). Cost: one copy of the input, 12 bytes a line or query;
// per query thread the crossing_query's 40 bytes a line; a pattern list costs one bytes
// object per pattern, which Python's allocator makes, and nothing else.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include <cab/bracket_token.hpp>
#include <cab/brackets_brute.hpp>
#include <cab/brackets_dp.hpp>
#include <cab/brackets_greedy.hpp>
#include <cab/matched_pairs.hpp>
#include <cab/nearest_crossing.hpp>
#include <cab/nearest_crossing_fixed.hpp>
#include <cab/nearest_crossing_run.hpp>
#include <cab/status.hpp>
#include "common/cli.hpp"

namespace py = pybind11;

namespace {

// ---- Errors ----

// The exception types, made once when the module loads and kept for its lifetime
// (module objects are never unloaded by CPython).
PyObject* input_error = nullptr;
PyObject* contract_error = nullptr;

// Raises type(text) with the given attributes set on the exception object.
[[noreturn]] void raise_with(PyObject* type, const std::string& text, const py::dict& attrs) {
    py::object e = py::reinterpret_borrow<py::object>(type)(text);
    for (auto item : attrs) py::setattr(e, item.first, item.second);
    PyErr_SetObject(type, e.ptr());
    throw py::error_already_set();
}

[[noreturn]] void raise_input(const std::string& text, py::object index = py::none()) {
    py::dict attrs;
    attrs["index"] = index;
    raise_with(input_error, text, attrs);
}

// A failed status as the programs word it: MemoryError for exhausted memory, ContractError
// for a broken input contract (with the query from 0 and the condition), InputError for
// the rest. index: the position from 0 of the record or pattern the status is about.
[[noreturn]] void raise_status(const cab::status& s, long long index = -1) {
    if (s.code == cab::errc::out_of_memory) {
        PyErr_SetString(PyExc_MemoryError, cab::message(s).c_str());
        throw py::error_already_set();
    }
    py::object at = index >= 0 ? py::object(py::int_(index)) : py::object(py::none());
    if (s.code == cab::errc::contract_broken) {
        py::dict attrs;
        attrs["query"] = at;
        attrs["condition"] = s.detail ? py::object(py::str(s.detail)) : py::object(py::none());
        attrs["reason"] = s.reason ? py::object(py::str(s.reason)) : py::object(py::none());
        // The pair of lines to blame, by position in the set from 0, where there is one.
        attrs["lines"] = s.pair[0] > 0 ? py::object(py::make_tuple(s.pair[0] - 1, s.pair[1] - 1)) : py::object(py::none());
        raise_with(contract_error, cab::message(s).c_str(), attrs);
    }
    raise_input(cab::message(s).c_str(), at);
}

// ---- Records from arrays and sequences ----

bool host_little() {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// One element of an integer array at p (any alignment), as a 64-bit value; false when
// it does not fit one (an unsigned value above 2^63 - 1).
template <class T>
bool load(const char* p, bool swap, long long& out) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, p, sizeof(T));
    if (swap) std::reverse(bytes, bytes + sizeof(T));
    T v;
    std::memcpy(&v, bytes, sizeof(T));
    if (std::is_unsigned<T>::value && static_cast<unsigned long long>(v) > 0x7fffffffffffffffull) return false;
    out = static_cast<long long>(v);
    return true;
}

using loader = bool (*)(const char*, bool, long long&);

loader loader_for(char kind, py::ssize_t size) {
    if (kind == 'i') {
        switch (size) {
            case 1: return load<std::int8_t>;
            case 2: return load<std::int16_t>;
            case 4: return load<std::int32_t>;
            case 8: return load<std::int64_t>;
        }
    } else if (kind == 'u') {
        switch (size) {
            case 1: return load<std::uint8_t>;
            case 2: return load<std::uint16_t>;
            case 4: return load<std::uint32_t>;
            case 8: return load<std::uint64_t>;
        }
    }
    return nullptr;
}

template <class T>
T swapped(T v) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof v);
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

template <class T>
bool fits_32(T x) {
    if constexpr (sizeof(T) < 4) {
        return true;
    } else if constexpr (std::is_signed<T>::value) {
        return x >= INT32_MIN && x <= INT32_MAX;
    } else {
        return x <= static_cast<T>(INT32_MAX);
    }
}

// Records [0, n) of an (n, 3) array of T at base (strides s0, s1 in bytes, any
// alignment, byte-swapped where swap) into out; returns the first record with a value
// beyond the signed 32-bit range, or n. One loop per element type, so that a million
// records take a few milliseconds.
template <class T>
std::size_t convert(const char* base, py::ssize_t s0, py::ssize_t s1, std::size_t n, bool swap, cab::line* out) {
    for (std::size_t i = 0; i < n; ++i) {
        const char* row = base + static_cast<py::ssize_t>(i) * s0;
        T v[3];
        for (int j = 0; j < 3; ++j) {
            std::memcpy(&v[j], row + j * s1, sizeof(T));
            if (swap) v[j] = swapped(v[j]);
            if (!fits_32(v[j])) return i;
        }
        out[i] = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])};
    }
    return n;
}

// The same for an array of Python objects, each an int or with __index__.
std::size_t convert_objects(const char* name, const char* base, py::ssize_t s0, py::ssize_t s1, std::size_t n,
                            cab::line* out) {
    for (std::size_t i = 0; i < n; ++i) {
        int v[3];
        for (int j = 0; j < 3; ++j) {
            PyObject* item;
            std::memcpy(&item, base + static_cast<py::ssize_t>(i) * s0 + j * s1, sizeof item);
            if (!item || !PyIndex_Check(item)) {
                PyErr_SetString(PyExc_TypeError, (std::string(name) + ": want integers, not " +
                                                  (item ? Py_TYPE(item)->tp_name : "NULL")).c_str());
                throw py::error_already_set();
            }
            int overflow = 0;
            long long x = PyLong_AsLongLongAndOverflow(item, &overflow);
            if (x == -1 && PyErr_Occurred()) throw py::error_already_set();  // its __index__ raised
            if (overflow != 0 || x < INT32_MIN || x > INT32_MAX) return i;
            v[j] = static_cast<int>(x);
        }
        out[i] = {v[0], v[1], v[2]};
    }
    return n;
}

std::string shape_text(const py::array& a) {
    std::string t = "(";
    for (py::ssize_t i = 0; i < a.ndim(); ++i) {
        if (i > 0) t += ", ";
        t += std::to_string(a.shape(i));
    }
    if (a.ndim() == 1) t += ",";
    return t + ")";
}

// The records of what (called name in messages: "lines" or "queries") as an (n, 3)
// array of signed 32-bit values. An ndarray is read as it is, whatever its layout; any
// other object goes through numpy.asarray first. Records are numbered from 1 in the
// messages, as the programs number them (rec: "line record" or "query").
std::vector<cab::line> records(py::handle what, const char* name, cab::place rec) {
    py::object numpy = py::module_::import("numpy");
    py::array a;
    if (py::isinstance<py::array>(what)) {
        a = py::reinterpret_borrow<py::array>(what);
    } else {
        try {
            a = py::reinterpret_steal<py::array>(numpy.attr("asarray")(what).release());
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError)) throw;
            raise_input(std::string(name) + ": want an (n, 3) integer array or a sequence of triples: " +
                        py::str(e.value()).cast<std::string>());
        }
    }
    const bool empty_sequence = a.ndim() == 1 && a.shape(0) == 0;  // [] and the like
    if (!empty_sequence && (a.ndim() != 2 || a.shape(1) != 3))
        raise_input(std::string(name) + ": want an array of shape (n, 3), not " + shape_text(a));
    const std::size_t n = empty_sequence ? 0 : static_cast<std::size_t>(a.shape(0));
    std::vector<cab::line> out(n);
    if (n == 0) return out;
    const char kind = a.dtype().kind();
    const bool object = kind == 'O';
    const std::size_t size = static_cast<std::size_t>(a.dtype().itemsize());
    if (!object && !loader_for(kind, a.dtype().itemsize())) {
        PyErr_SetString(PyExc_TypeError, (std::string(name) + ": want integers, not dtype " +
                                          py::str(a.dtype()).cast<std::string>()).c_str());
        throw py::error_already_set();
    }
    const char order = a.dtype().byteorder();
    const bool swap = (order == '>' && host_little()) || (order == '<' && !host_little());
    const char* base = static_cast<const char*>(a.data());
    const py::ssize_t s0 = a.strides(0), s1 = a.strides(1);
    std::size_t bad = n;  // the first record with a value beyond 32 bits
    if (object) {
        bad = convert_objects(name, base, s0, s1, n, out.data());
    } else if (kind == 'i') {
        bad = size == 1   ? convert<std::int8_t>(base, s0, s1, n, swap, out.data())
              : size == 2 ? convert<std::int16_t>(base, s0, s1, n, swap, out.data())
              : size == 4 ? convert<std::int32_t>(base, s0, s1, n, swap, out.data())
                          : convert<std::int64_t>(base, s0, s1, n, swap, out.data());
    } else {
        bad = size == 1   ? convert<std::uint8_t>(base, s0, s1, n, swap, out.data())
              : size == 2 ? convert<std::uint16_t>(base, s0, s1, n, swap, out.data())
              : size == 4 ? convert<std::uint32_t>(base, s0, s1, n, swap, out.data())
                          : convert<std::uint64_t>(base, s0, s1, n, swap, out.data());
    }
    if (bad < n)
        raise_status(cab::fail(cab::errc::out_of_range, rec, static_cast<long long>(bad) + 1), static_cast<long long>(bad));
    return out;
}

// ---- Line sets and queries ----

struct line_set_py {
    cab::line_set set;
};

int thread_count(const py::object& threads) {
    if (threads.is_none()) return cab::usable_processors();
    py::object t = PyIndex_Check(threads.ptr()) ? py::reinterpret_steal<py::object>(PyNumber_Index(threads.ptr())) : py::object();
    if (!t) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "threads: want an integer or None, not %s", Py_TYPE(threads.ptr())->tp_name);
        throw py::error_already_set();
    }
    int overflow = 0;
    long long n = PyLong_AsLongLongAndOverflow(t.ptr(), &overflow);
    if (overflow < 0 || (overflow == 0 && n < 1))
        throw py::value_error("threads must be at least 1, or None for every processor");
    // More threads than queries are never started; this only keeps the count an int.
    return overflow > 0 || n > (1 << 20) ? 1 << 20 : static_cast<int>(n);
}

// Answers queries [0, q) on the given threads, each worker with its own crossing_query,
// taking the next query from a shared counter. A failed query stops the run at it: no
// worker starts a query after the lowest failed one, and every query before it is
// answered, so the failure reported is the first in query order whatever the threads.
// A thread that cannot start leaves its share to the others. Runs without the GIL.
template <class Answer>
struct query_run {
    const cab::line_set& set;
    const cab::line* queries;
    std::size_t q;
    Answer answer;  // (crossing_query&, const line&, k) -> status

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> stop;
    struct failure {
        std::size_t k = static_cast<std::size_t>(-1);
        cab::status s;
    };
    std::vector<failure> failures;

    query_run(const cab::line_set& set, const cab::line* queries, std::size_t q, Answer answer)
        : set(set), queries(queries), q(q), answer(answer), stop(q) {}

    void work(int id, int query_threads) {
        cab::crossing_query query(set, query_threads);
        for (;;) {
            std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= q || k >= stop.load(std::memory_order_acquire)) return;
            cab::status s = answer(query, queries[k], k);
            if (!s.ok()) {
                failures[static_cast<std::size_t>(id)] = {k, s};
                std::size_t old = stop.load(std::memory_order_relaxed);
                while (k < old && !stop.compare_exchange_weak(old, k, std::memory_order_acq_rel)) {
                }
                return;
            }
        }
    }

    // Returns the first failure in query order, or none (k == -1).
    failure run(int threads) {
        int workers = static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(threads), q)));
        int query_threads = std::max(1, threads / workers);
        failures.assign(static_cast<std::size_t>(workers), failure());
        // The pool's room is had first, so that a thread once started is always joined.
        std::vector<std::thread> pool;
        try {
            pool.reserve(static_cast<std::size_t>(workers - 1));
        } catch (const std::exception&) {
        }
        for (int t = 1; t < workers && pool.size() < pool.capacity(); ++t) {
            try {
                pool.emplace_back([this, t, query_threads] { work(t, query_threads); });
            } catch (const std::exception&) {  // no thread (system_error) or no memory for one
                break;
            }
        }
        work(0, query_threads);
        for (std::thread& t : pool) t.join();
        failure first;
        for (const failure& f : failures)
            if (f.k < first.k) first = f;
        return first;
    }
};

template <class Answer>
void run_queries(const cab::line_set& set, const std::vector<cab::line>& queries, int threads, Answer answer) {
    query_run<Answer> r(set, queries.data(), queries.size(), answer);
    typename query_run<Answer>::failure f;
    {
        py::gil_scoped_release release;
        f = r.run(threads);
    }
    if (f.k != static_cast<std::size_t>(-1)) {
        cab::status s = f.s;
        if (s.code != cab::errc::out_of_memory) {
            s.where = cab::place::query;
            s.index = static_cast<long long>(f.k) + 1;
        }
        raise_status(s, static_cast<long long>(f.k));
    }
}

py::array_t<double> answer(const line_set_py& self, const py::object& queries_in, const py::object& threads_in) {
    std::vector<cab::line> queries = records(queries_in, "queries", cab::place::query);
    int threads = thread_count(threads_in);
    py::array_t<double> out(static_cast<py::ssize_t>(queries.size()));
    double* d = out.mutable_data();
    run_queries(self.set, queries, threads, [d](cab::crossing_query& query, const cab::line& l, std::size_t k) {
        return query.answer(l.a, l.b, l.c, d[k]);
    });
    return out;
}

// The structured dtype of explain(), in the machine's byte order, so that its fields are
// written as they are held; their offsets are read back from NumPy.
py::dtype explain_dtype() {
    py::list fields;
    fields.append(py::make_tuple("distance", "=f8"));
    fields.append(py::make_tuple("source", "=U8"));
    fields.append(py::make_tuple("line1", "=i4"));
    fields.append(py::make_tuple("line2", "=i4"));
    fields.append(py::make_tuple("x", "=f8"));
    fields.append(py::make_tuple("y", "=f8"));
    return py::dtype::from_args(fields);
}

py::array explain(const line_set_py& self, const py::object& queries_in, const py::object& threads_in) {
    std::vector<cab::line> queries = records(queries_in, "queries", cab::place::query);
    int threads = thread_count(threads_in);
    py::dtype dt = explain_dtype();
    py::array out(dt, std::vector<py::ssize_t>{static_cast<py::ssize_t>(queries.size())}, std::vector<py::ssize_t>{});
    py::dict f = dt.attr("fields");
    auto offset = [&](const char* field) { return f[field].cast<py::tuple>()[1].cast<std::size_t>(); };
    struct layout {
        std::size_t distance, source, line1, line2, x, y, size;
    } at{offset("distance"), offset("source"), offset("line1"), offset("line2"), offset("x"), offset("y"),
         static_cast<std::size_t>(dt.itemsize())};
    char* base = static_cast<char*>(out.mutable_data());
    run_queries(self.set, queries, threads, [base, at](cab::crossing_query& query, const cab::line& l, std::size_t k) {
        cab::crossing_answer a;
        cab::status s = query.explain(l.a, l.b, l.c, a);
        if (!s.ok()) return s;
        char* rec = base + k * at.size;
        std::memcpy(rec + at.distance, &a.distance, 8);
        // The source's name as eight UCS-4 code units in the machine's order, padded with zeros.
        std::uint32_t name[8] = {};
        const char* text = cab::source_name(a.source);
        for (int i = 0; i < 8 && text[i]; ++i) name[i] = static_cast<unsigned char>(text[i]);
        std::memcpy(rec + at.source, name, sizeof name);
        std::int32_t l1 = a.line1, l2 = a.line2;
        std::memcpy(rec + at.line1, &l1, 4);
        std::memcpy(rec + at.line2, &l2, 4);
        std::memcpy(rec + at.x, &a.x, 8);
        std::memcpy(rec + at.y, &a.y, 8);
        return s;
    });
    return out;
}

py::str format_distance(double d) {
    char text[cab::fixed_max];
    std::size_t n = cab::format_fixed(d, 20, text);
    return py::str(text, n);
}

// ---- Bracket completion ----

struct completer {
    const char* program;
    std::size_t limit;  // the most bytes of a token; 0: no limit
    bool zero_ends;     // the pattern ends at its first zero byte
    cab::status (*complete)(char*, std::size_t);
};

const completer brute{"brackets_brute", 0, false, cab::complete_brute};
const completer dp{"brackets_dp", cab::dp_max_pattern, true, cab::complete_dp};
const completer greedy{"brackets_greedy", cab::greedy_max_pattern, true, cab::complete_greedy};

// The bytes of one pattern object: bytes, bytearray, a str of ASCII characters, or any
// object with a contiguous buffer. keep holds what must live while p is read.
struct pattern_view {
    const char* p = nullptr;
    std::size_t n = 0;
    py::object keep;
};

// which: "the pattern" or "pattern K" (K from 1), for messages.
pattern_view view_of(py::handle h, const std::string& which, long long index) {
    pattern_view v;
    if (PyBytes_Check(h.ptr())) {
        v.p = PyBytes_AS_STRING(h.ptr());
        v.n = static_cast<std::size_t>(PyBytes_GET_SIZE(h.ptr()));
    } else if (PyUnicode_Check(h.ptr())) {
        if (!PyUnicode_IS_ASCII(h.ptr()))
            raise_input(which + ": a str pattern must be ASCII; pass bytes for other bytes",
                        index >= 0 ? py::object(py::int_(index)) : py::object(py::none()));
        Py_ssize_t n;
        v.p = PyUnicode_AsUTF8AndSize(h.ptr(), &n);
        if (!v.p) throw py::error_already_set();
        v.n = static_cast<std::size_t>(n);
    } else if (PyByteArray_Check(h.ptr())) {
        v.p = PyByteArray_AS_STRING(h.ptr());
        v.n = static_cast<std::size_t>(PyByteArray_GET_SIZE(h.ptr()));
    } else if (PyObject_CheckBuffer(h.ptr())) {
        // Any other buffer (memoryview, NumPy array): its bytes, copied contiguous.
        v.keep = py::reinterpret_steal<py::object>(PyBytes_FromObject(h.ptr()));
        if (!v.keep) throw py::error_already_set();
        v.p = PyBytes_AS_STRING(v.keep.ptr());
        v.n = static_cast<std::size_t>(PyBytes_GET_SIZE(v.keep.ptr()));
    } else {
        PyErr_Format(PyExc_TypeError, "%s: want bytes or str, not %s", which.c_str(), Py_TYPE(h.ptr())->tp_name);
        throw py::error_already_set();
    }
    return v;
}

// Refuses what no program would take as one token: a pattern longer than the program's
// limit, or one that holds whitespace (the programs would read it as several tokens).
// Returns the length of the pattern the program completes (up to a zero byte where the
// program stops there).
std::size_t checked_length(const completer& c, const char* p, std::size_t n, long long k) {
    const py::object at = k >= 0 ? py::object(py::int_(k)) : py::object(py::none());
    if (c.limit && n > c.limit) {
        cab::status s = cab::fail(cab::errc::too_long, k >= 0 ? cab::place::pattern : cab::place::none, k + 1);
        s.limit = c.limit;
        raise_input(cab::message(s).c_str(), at);
    }
    std::size_t from = 0, to = 0;
    if (n > 0) cab::first_token(p, n, from, to);
    if (n > 0 && (from != 0 || to != n)) {
        std::size_t where = from != 0 ? 0 : to;
        std::string which = k >= 0 ? "pattern " + std::to_string(k + 1) : std::string("the pattern");
        raise_input(which + ": whitespace at byte " + std::to_string(where) +
                        ": a pattern is one token, without whitespace",
                    at);
    }
    return c.zero_ends ? cab::pattern_length(p, n) : n;
}

py::bytes complete_one(const completer& c, py::handle pattern, long long k) {
    pattern_view v = view_of(pattern, k >= 0 ? "pattern " + std::to_string(k + 1) : "the pattern", k);
    std::size_t n = checked_length(c, v.p, v.n, k);
    PyObject* out = PyBytes_FromStringAndSize(v.p, static_cast<Py_ssize_t>(n));
    if (!out) throw py::error_already_set();
    py::bytes result = py::reinterpret_steal<py::bytes>(out);
    cab::status s;
    {
        // The new bytes object is ours alone until it is returned.
        py::gil_scoped_release release;
        s = c.complete(PyBytes_AS_STRING(out), n);
    }
    if (!s.ok()) {
        if (k >= 0) {
            s.where = cab::place::pattern;
            s.index = k + 1;
        }
        s.limit = c.limit;
        raise_status(s, k);
    }
    return result;
}

// A sequence of patterns: every completion made as a new bytes object first, then all
// completed in place with the GIL released.
py::list complete_list(const completer& c, py::handle patterns) {
    py::object fast = py::reinterpret_steal<py::object>(
        PySequence_Fast(patterns.ptr(), "want a pattern (bytes or str) or a sequence of them"));
    if (!fast) throw py::error_already_set();
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(fast.ptr());
    PyObject** items = PySequence_Fast_ITEMS(fast.ptr());
    py::list out(count);
    std::vector<std::pair<char*, std::size_t>> work(static_cast<std::size_t>(count));
    for (Py_ssize_t k = 0; k < count; ++k) {
        pattern_view v = view_of(items[k], "pattern " + std::to_string(k + 1), k);
        std::size_t n = checked_length(c, v.p, v.n, k);
        PyObject* b = PyBytes_FromStringAndSize(v.p, static_cast<Py_ssize_t>(n));
        if (!b) throw py::error_already_set();
        PyList_SET_ITEM(out.ptr(), k, b);
        work[static_cast<std::size_t>(k)] = {PyBytes_AS_STRING(b), n};
    }
    std::size_t failed = work.size();
    cab::status s;
    {
        py::gil_scoped_release release;
        for (std::size_t k = 0; k < work.size(); ++k) {
            s = c.complete(work[k].first, work[k].second);
            if (!s.ok()) {
                failed = k;
                break;
            }
        }
    }
    if (failed < work.size()) {
        s.where = cab::place::pattern;
        s.index = static_cast<long long>(failed) + 1;
        s.limit = c.limit;
        raise_status(s, static_cast<long long>(failed));
    }
    return out;
}

// The fast path: patterns [offsets[k], offsets[k + 1]) of one buffer, completed into a
// copy of it, each in its place. Where a program ends a pattern at a zero byte, the
// bytes from there to the pattern's end are copied unchanged.
py::bytes complete_buffer(const completer& c, py::handle data, py::handle offsets_in) {
    pattern_view v = view_of(data, "data", -1);
    py::array offs = py::reinterpret_steal<py::array>(
        py::module_::import("numpy").attr("asarray")(offsets_in).release());
    if (offs.ndim() != 1 || offs.shape(0) < 1)
        throw py::value_error("offsets: want a one-dimensional array of at least one offset, not shape " + shape_text(offs));
    loader get = loader_for(offs.dtype().kind(), offs.dtype().itemsize());
    if (!get) {
        PyErr_SetString(PyExc_TypeError, ("offsets: want integers, not dtype " + py::str(offs.dtype()).cast<std::string>()).c_str());
        throw py::error_already_set();
    }
    const char order = offs.dtype().byteorder();
    const bool swap = (order == '>' && host_little()) || (order == '<' && !host_little());
    const std::size_t count = static_cast<std::size_t>(offs.shape(0)) - 1;
    std::vector<std::size_t> at(count + 1);
    const char* base = static_cast<const char*>(offs.data());
    for (std::size_t k = 0; k <= count; ++k) {
        long long x = -1;
        if (!get(base + static_cast<py::ssize_t>(k) * offs.strides(0), swap, x) || x < 0 ||
            static_cast<unsigned long long>(x) > v.n || (k > 0 && static_cast<std::size_t>(x) < at[k - 1]))
            throw py::value_error("offsets: want non-decreasing offsets within the data's " + std::to_string(v.n) +
                                  " bytes; offset " + std::to_string(k) + " is " + std::to_string(x));
        at[k] = static_cast<std::size_t>(x);
    }
    PyObject* out = PyBytes_FromStringAndSize(v.p, static_cast<Py_ssize_t>(v.n));
    if (!out) throw py::error_already_set();
    py::bytes result = py::reinterpret_steal<py::bytes>(out);
    char* p = PyBytes_AS_STRING(out);
    for (std::size_t k = 0; k < count; ++k) checked_length(c, p + at[k], at[k + 1] - at[k], static_cast<long long>(k));
    std::size_t failed = count;
    cab::status s;
    {
        py::gil_scoped_release release;
        for (std::size_t k = 0; k < count; ++k) {
            std::size_t n = at[k + 1] - at[k];
            if (c.zero_ends) n = cab::pattern_length(p + at[k], n);
            s = c.complete(p + at[k], n);
            if (!s.ok()) {
                failed = k;
                break;
            }
        }
    }
    if (failed < count) {
        s.where = cab::place::pattern;
        s.index = static_cast<long long>(failed) + 1;
        s.limit = c.limit;
        raise_status(s, static_cast<long long>(failed));
    }
    return result;
}

bool is_single(py::handle h) {
    return PyBytes_Check(h.ptr()) || PyUnicode_Check(h.ptr()) || PyByteArray_Check(h.ptr()) ||
           PyMemoryView_Check(h.ptr());
}

py::object complete(const completer& c, py::handle p, py::handle offsets) {
    if (!offsets.is_none()) return complete_buffer(c, p, offsets);
    if (is_single(p)) return complete_one(c, p, -1);
    return complete_list(c, p);
}

// The matched pair count of one string (bytes, a buffer, or a str, whose characters
// beyond ASCII take no part, as their UTF-8 bytes do not), or a list of counts for a
// sequence of them.
std::size_t pairs_of(py::handle h, const std::string& which, long long k) {
    if (PyUnicode_Check(h.ptr())) {
        Py_ssize_t n;
        const char* p = PyUnicode_AsUTF8AndSize(h.ptr(), &n);
        if (!p) throw py::error_already_set();
        return cab::matched_pairs(p, static_cast<std::size_t>(n));
    }
    pattern_view v = view_of(h, which, k);
    if (v.n < (std::size_t(1) << 20)) return cab::matched_pairs(v.p, v.n);
    py::gil_scoped_release release;
    return cab::matched_pairs(v.p, v.n);
}

py::object matched_pairs(const py::object& s) {
    if (is_single(s)) return py::int_(pairs_of(s, "the string", -1));
    py::object fast = py::reinterpret_steal<py::object>(
        PySequence_Fast(s.ptr(), "want a string (bytes or str) or a sequence of them"));
    if (!fast) throw py::error_already_set();
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(fast.ptr());
    PyObject** items = PySequence_Fast_ITEMS(fast.ptr());
    py::list out(count);
    for (Py_ssize_t k = 0; k < count; ++k) {
        PyObject* n = PyLong_FromSize_t(pairs_of(items[k], "string " + std::to_string(k + 1), k));
        if (!n) throw py::error_already_set();
        PyList_SET_ITEM(out.ptr(), k, n);
    }
    return out;
}

const char* const complete_doc_tail =
    "\n\n"
    "p is one pattern (bytes, bytearray, memoryview, or a str of ASCII characters), and\n"
    "the result is its completion as bytes: exactly what the program writes for that\n"
    "token. A sequence of patterns gives a list of completions, in order. With offsets\n"
    "(k + 1 non-decreasing integers), p is one buffer holding k patterns,\n"
    "p[offsets[i]:offsets[i + 1]], and the result is a copy of p with each pattern\n"
    "completed in its place: the fast path for millions of patterns.\n"
    "\n"
    "Raises InputError for a pattern the program would refuse (too long) or could not be\n"
    "given as one token (whitespace in it), MemoryError when memory runs out. In a\n"
    "sequence, the message names the pattern by its number from 1, as --each does; the\n"
    "exception's index attribute holds its position from 0.";

// ---- Whole programs ----

// run(program, data, args): the program's own front end (options, messages, FILE
// operands) on a cli::buffer_io, which collects both streams; argv holds copies of the
// arguments, so nothing Python owns is touched once the GIL is let go. Each run has its
// streams to itself, so runs on several threads at once do not meet.
using program_fn = int (*)(int, char**, cli::io&);

py::tuple run_program(const std::string& program, const py::object& data, const py::object& args) {
    struct named {
        const char* name;
        program_fn run;
    };
    static const named table[] = {{"nearest_crossing", cli::nearest_crossing_run},
                                  {"brackets_brute", cli::brackets_brute_run},
                                  {"brackets_dp", cli::brackets_dp_run},
                                  {"brackets_greedy", cli::brackets_greedy_run}};
    program_fn fn = nullptr;
    for (const named& t : table)
        if (program == t.name) fn = t.run;
    if (!fn)
        throw py::value_error("run: unknown program '" + program +
                              "' (nearest_crossing, brackets_brute, brackets_dp or brackets_greedy)");

    if (PyUnicode_Check(data.ptr()) || !PyObject_CheckBuffer(data.ptr()))
        throw py::type_error("run: data must be bytes or a bytes-like object");
    std::string input;
    {
        // bytes() of a buffer: its bytes in order, whatever its layout.
        py::object b = py::reinterpret_steal<py::object>(PyObject_Bytes(data.ptr()));
        if (!b) throw py::error_already_set();
        input.assign(PyBytes_AS_STRING(b.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(b.ptr())));
    }
    if (PyUnicode_Check(args.ptr()) || PyBytes_Check(args.ptr()))
        throw py::type_error("run: args must be a sequence of str or bytes, not one string");
    std::vector<std::string> words{program};
    for (py::handle a : args) {
        std::string w;
        if (PyUnicode_Check(a.ptr())) {
            // As the os module hands a str argument to a process: the file system encoding.
            py::object b = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(a.ptr()));
            if (!b) throw py::error_already_set();
            w.assign(PyBytes_AS_STRING(b.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(b.ptr())));
        } else if (PyBytes_Check(a.ptr())) {
            w.assign(PyBytes_AS_STRING(a.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(a.ptr())));
        } else {
            throw py::type_error("run: each argument must be str or bytes");
        }
        if (w.find('\0') != std::string::npos) throw py::value_error("run: embedded null byte in an argument");
        words.push_back(std::move(w));
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    cli::buffer_io io(input.data(), input.size());
    int status;
    {
        py::gil_scoped_release release;
        status = fn(static_cast<int>(words.size()), argv.data(), io);
    }
    return py::make_tuple(status, py::bytes(io.out), py::bytes(io.err));
}

}  // namespace

PYBIND11_MODULE(_cab, m) {
    m.doc() = "The crossings-and-brackets library: nearest line crossings and bracket completion.";
    m.attr("__version__") = CAB_VERSION;

    input_error = PyErr_NewExceptionWithDoc(
        "cab.InputError",
        "Input that the programs refuse: a number out of the signed 32-bit range, a pattern\n"
        "too long for its program, an array of the wrong shape. The message is the\n"
        "program's own words; index is the position (from 0) of the record or pattern,\n"
        "or None.",
        PyExc_ValueError, nullptr);
    if (!input_error) throw py::error_already_set();
    m.add_object("InputError", py::handle(input_error));
    contract_error = PyErr_NewExceptionWithDoc(
        "cab.ContractError",
        "A query outside the search's input contract: no line of the set is non-parallel to\n"
        "it, or two lines of the set are one line written with proportional coefficients.\n"
        "The message is nearest_crossing's (the query numbered from 1, the condition and\n"
        "what it means); query is the query's position from 0, condition and reason the\n"
        "condition's text and its meaning, lines the two lines of the set to blame (from\n"
        "0) where a pair is, else None.",
        PyExc_ValueError, nullptr);
    if (!contract_error) throw py::error_already_set();
    m.add_object("ContractError", py::handle(contract_error));

    py::class_<line_set_py>(m, "LineSet",
                            "A set of lines a*x + b*y + c = 0, copied from an (n, 3) integer array (any\n"
                            "integer dtype, layout or byte order, values within the signed 32-bit range)\n"
                            "or a sequence of triples. Immutable; several threads may query it at once.")
        .def(py::init([](const py::object& lines) {
                 std::vector<cab::line> l = records(lines, "lines", cab::place::line_record);
                 auto self = std::make_unique<line_set_py>();
                 cab::status s = self->set.assign(l.data(), l.size());
                 if (!s.ok()) raise_status(s);
                 return self;
             }),
             py::arg("lines"))
        .def("__len__", [](const line_set_py& self) { return self.set.size(); })
        // Pickled as its lines, so that a set can go to other processes (multiprocessing).
        .def(py::pickle(
            [](const line_set_py& self) {
                return py::make_tuple(py::bytes(reinterpret_cast<const char*>(self.set.lines()),
                                                self.set.size() * sizeof(cab::line)));
            },
            [](const py::tuple& state) {
                if (state.size() != 1 || !PyBytes_Check(state[0].ptr()) ||
                    PyBytes_GET_SIZE(state[0].ptr()) % static_cast<Py_ssize_t>(sizeof(cab::line)) != 0)
                    throw py::value_error("LineSet: not a pickled line set");
                auto self = std::make_unique<line_set_py>();
                const char* p = PyBytes_AS_STRING(state[0].ptr());
                std::vector<cab::line> l(static_cast<std::size_t>(PyBytes_GET_SIZE(state[0].ptr())) / sizeof(cab::line));
                if (!l.empty()) std::memcpy(l.data(), p, l.size() * sizeof(cab::line));
                cab::status s = self->set.assign(l.data(), l.size());
                if (!s.ok()) raise_status(s);
                return self;
            }))
        .def_property_readonly(
            "lines",
            [](const line_set_py& self) {
                py::array_t<std::int32_t> out({static_cast<py::ssize_t>(self.set.size()), py::ssize_t(3)});
                if (self.set.size() > 0) std::memcpy(out.mutable_data(), self.set.lines(), self.set.size() * sizeof(cab::line));
                return out;
            },
            "The lines as a new (n, 3) int32 array.")
        .def("__repr__", [](const line_set_py& self) { return "<cab.LineSet of " + std::to_string(self.set.size()) + " lines>"; })
        .def("answer", answer, py::arg("queries"), py::arg("threads") = py::none(),
             "The distance from each query line u*x + v*y + w = 0 (a (q, 3) integer array or a\n"
             "sequence of triples) to the nearest crossing of two lines of the set, as a float64\n"
             "array of q values: the doubles that nearest_crossing prints (format_distance gives\n"
             "its text). Runs without the GIL on threads threads (None: every processor this\n"
             "process may use, within its CPU quota), with the same answers on any number.\n"
             "\n"
             "Raises ContractError for the first query, in order, that breaks the input contract,\n"
             "InputError for a coefficient out of range or a wrong shape, TypeError for arrays\n"
             "that do not hold integers, MemoryError when memory runs out.")
        .def("explain", explain, py::arg("queries"), py::arg("threads") = py::none(),
             "What answer() gives, with the crossing each answer measures, as a structured array\n"
             "of q records: distance (float64); source ('parallel', 'strip' or 'none', as\n"
             "nearest_crossing --explain names it); line1 and line2 (int32), the two lines by\n"
             "their position in the set from 0 (-1 for 'none'); x and y (float64), their\n"
             "crossing point as the search computed it (0 for 'none'). Errors as answer().");

    m.def("format_distance", format_distance, py::arg("d"),
          "The text nearest_crossing prints for a distance d, without the newline: printf's\n"
          "\"%.20lf\" as the GNU C library prints it, the same on every platform.");

    m.def("matched_pairs", matched_pairs, py::arg("s"),
          "The matched pair count of s (bytes, bytearray, memoryview or str): scanning from\n"
          "the left, '(' opens, ')' closes a pair while one is open, and every other byte\n"
          "(')' with none open, '?', and any character beyond ASCII) takes no part; half the\n"
          "length of the longest balanced subsequence. The measure by which the completers'\n"
          "results compare: count a completion, not a pattern. A sequence of strings gives a\n"
          "list of counts.");
    m.def("complete_brute", [](const py::object& p, const py::object& offsets) { return complete(brute, p, offsets); },
          py::arg("p"), py::arg("offsets") = py::none(),
          (std::string("The completion brackets_brute writes: the first completion, in wildcard-mask\n"
                       "order, with the most matched pairs. Any length, any number of wildcards.") +
           complete_doc_tail).c_str());
    m.def("complete_dp", [](const py::object& p, const py::object& offsets) { return complete(dp, p, offsets); },
          py::arg("p"), py::arg("offsets") = py::none(),
          (std::string("The completion brackets_dp writes: by its table over prefix length and depth.\n"
                       "At most 29,999 bytes; the pattern ends at its first zero byte.") +
           complete_doc_tail).c_str());
    m.def("complete_greedy", [](const py::object& p, const py::object& offsets) { return complete(greedy, p, offsets); },
          py::arg("p"), py::arg("offsets") = py::none(),
          (std::string("The completion brackets_greedy writes: by two-pass stack matching and the\n"
                       "final split. At most 5,999,999 bytes; the pattern ends at its first zero byte.") +
           complete_doc_tail).c_str());

    m.def("run", run_program, py::arg("program"), py::arg("data"), py::arg("args") = py::tuple(),
          "Runs a whole program in this process: program is one of 'nearest_crossing',\n"
          "'brackets_brute', 'brackets_dp' and 'brackets_greedy', data (bytes or any bytes-like\n"
          "object) its standard input, args its arguments (a sequence of str or bytes, without\n"
          "the program's name). Returns (status, stdout, stderr): the exit status and the\n"
          "bytes the program would write on each stream, its options, messages and FILE\n"
          "operands included (a FILE is read through a descriptor of its own). Runs without\n"
          "the GIL; runs on several threads at once keep to their own streams. No progress\n"
          "line, no signal handlers. Raises ValueError for an unknown program name.");
}
