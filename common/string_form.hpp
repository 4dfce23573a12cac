// The string forms of the completers: the pattern copied into a string of its own,
// completed there, and moved into the caller's string only once it is whole, so that an
// error leaves the caller's string as it was. A copy that cannot be had is out_of_memory:
// the library throws nothing. Cost: one copy of the pattern.
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include <cab/status.hpp>

namespace cab {
namespace detail {

template <class Complete>
status complete_copy(std::string_view pattern, std::string& out, std::size_t limit, Complete complete) {
    if (pattern.size() > limit) {
        status st = fail(errc::too_long);
        st.limit = limit;
        return st;
    }
    std::string s;
    try {
        s.assign(pattern.data(), pattern.size());
    } catch (const std::bad_alloc&) {
        return fail(errc::out_of_memory);
    } catch (const std::length_error&) {
        return fail(errc::out_of_memory);
    }
    status st = complete(&s[0], s.size());
    if (st.ok()) out.swap(s);
    return st;
}

}  // namespace detail
}  // namespace cab
