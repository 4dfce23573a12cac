// The records of nearest_crossing's input; see input.hpp.
#include "input.hpp"

namespace cab {

status read_counts(int_reader& in, int& n, int& q) {
    n = q = 0;
    if (in.next(n) == int_reader::range) return fail(errc::out_of_range, place::line_count);
    if (in.next(q) == int_reader::range) return fail(errc::out_of_range, place::query_count);
    if (n > max_lines) {
        status s = fail(errc::too_many_lines, place::line_count);
        s.index = n;
        return s;
    }
    return {};
}

status read_lines(int_reader& in, int n, line* out) {
    for (int i = 0; i < n; ++i) {
        line& l = out[i];
        l = {0, 0, 0};
        if (in.next(l.a) == int_reader::range || in.next(l.b) == int_reader::range ||
            in.next(l.c) == int_reader::range)
            return fail(errc::out_of_range, place::line_record, i + 1);
    }
    return {};
}

status read_query(int_reader& in, long long k, line& out) {
    out = {0, 0, 0};
    int_reader::result su = in.next(out.a), sv = in.next(out.b), sw = in.next(out.c);
    if (su == int_reader::range || sv == int_reader::range || sw == int_reader::range)
        return fail(errc::out_of_range, place::query, k);
    if (su != int_reader::ok || sv != int_reader::ok || sw != int_reader::ok)
        return fail(errc::incomplete, place::query, k);
    return {};
}

}  // namespace cab
