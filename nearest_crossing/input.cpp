// The records of nearest_crossing's input; see input.hpp.
#include "input.hpp"

namespace cab {

namespace {

// What a read that did not give a number means at place where.
status refused(const int_reader& in, int_reader::result r, place where, long long index) {
    if (r == int_reader::range) return fail(errc::out_of_range, where, index);
    if (in.read_errno() != 0) {
        status s = fail(errc::read_failed, where, index);
        s.sys_errno = in.read_errno();
        return s;
    }
    status s = fail(r == int_reader::glued ? errc::not_a_number : errc::incomplete, where, index);
    if (r == int_reader::glued) s.detail = in.token();
    return s;
}

// One record of three numbers.
status read_record(int_reader& in, line& out, place where, long long index) {
    out = {0, 0, 0};
    int* fields[3] = {&out.a, &out.b, &out.c};
    for (int* f : fields) {
        int_reader::result r = in.next(*f);
        if (r != int_reader::ok) return refused(in, r, where, index);
    }
    return {};
}

}  // namespace

status read_counts(int_reader& in, int& n, int& q) {
    n = q = 0;
    int_reader::result r = in.next(n);
    if (r == int_reader::failed && in.at_end()) return {};  // nothing but whitespace
    place where = place::line_count;
    if (r == int_reader::ok) {
        where = place::query_count;
        r = in.next(q);
    }
    if (r != int_reader::ok) {
        status s = refused(in, r, where, 0);
        if (s.code == errc::incomplete) s.code = errc::not_a_number;
        return s;
    }
    if (n > max_lines) {
        status s = fail(errc::too_many_lines, place::line_count);
        s.index = n;
        return s;
    }
    return {};
}

status read_lines(int_reader& in, int n, line* out) {
    for (int i = 0; i < n; ++i) {
        status s = read_record(in, out[i], place::line_record, i + 1);
        if (!s.ok()) return s;
    }
    return {};
}

status read_query(int_reader& in, long long k, line& out) { return read_record(in, out, place::query, k); }

}  // namespace cab
