// message(): a status in the words the programs print. One snprintf into a fixed
// buffer, so it works when memory has run out; a refused token is at most about 40
// characters, so no message is cut.
#include <cab/status.hpp>

#include <cstdio>

namespace cab {

namespace {

// Every place except line_count comes out as "queries", so the word is right only for the two
// count places. The negative case below calls this without testing count, and so relies on its
// status carrying one of them.
const char* count_name(place where) { return where == place::line_count ? "lines" : "queries"; }

const char* record_name(place where) { return where == place::query ? "query" : "line record"; }

}  // namespace

// Returns the text by value, so it stays valid after s and the strings it points to are gone.
// system_reason matters only for read_failed and write_failed, and may be null.
message_text message(const status& s, const char* system_reason) {
    message_text m;
    char* out = m.text;
    const std::size_t cap = sizeof m.text;
    const bool count = s.where == place::line_count || s.where == place::query_count;
    const char* rec = record_name(s.where);
    // "pattern K: " when many patterns are read and one is refused.
    char at[64] = "";
    // For any other place the prefix stays empty and its %s prints nothing: index 3 gives "pattern
    // 3: out of memory" for a pattern, plain "out of memory" otherwise.
    if (s.where == place::pattern) std::snprintf(at, sizeof at, "pattern %lld: ", s.index);
    // There is no default, so a new errc needs its own case here to get any words.
    switch (s.code) {
        case errc::ok: std::snprintf(out, cap, "ok"); break;
        case errc::out_of_memory: std::snprintf(out, cap, "%sout of memory", at); break;
        case errc::too_long:
            if (s.where == place::pattern)
                std::snprintf(out, cap, "%slonger than %lu bytes", at, static_cast<unsigned long>(s.limit));
            else
                std::snprintf(out, cap, "the pattern is longer than %lu bytes", static_cast<unsigned long>(s.limit));
            break;
        case errc::out_of_range:
            if (count)
                std::snprintf(out, cap, "the number of %s is out of range", count_name(s.where));
            else
                std::snprintf(out, cap, "%s %lld: number out of range", rec, s.index);
            break;
        // Here index carries the line count itself, not a record number: index 5 with limit 4
        // reads "5 lines exceed the limit of 4".
        case errc::too_many_lines: std::snprintf(out, cap, "%lld lines exceed the limit of %lu", s.index,
                                                    static_cast<unsigned long>(s.limit)); break;
        case errc::negative: std::snprintf(out, cap, "the number of %s is negative: %lld", count_name(s.where), s.index); break;
        case errc::incomplete: std::snprintf(out, cap, "%s %lld: incomplete %s record", rec, s.index, s.where == place::query ? "query" : "line"); break;
        case errc::not_a_number:
            // Must be tested before the plain count branch, which also matches a null detail and
            // would drop the reason.
            if (count && !s.detail && s.reason)
                std::snprintf(out, cap,
                              "the input does not start with the line and query counts: it starts with %s, as "
                              "Unicode text does; give it as plain ASCII text (PowerShell: Set-Content "
                              "-Encoding ascii; see README, Windows)",
                              s.reason);
            else if (count && !s.detail)
                std::snprintf(out, cap, "the input does not start with the line and query counts");
            else if (count)
                std::snprintf(out, cap, "the number of %s is not an integer: '%s'", count_name(s.where), s.detail);
            else
                std::snprintf(out, cap, "%s %lld: not an integer: '%s'", rec, s.index, s.detail ? s.detail : "");
            break;
        // The braces keep query and pair local; without them the later case labels would jump past
        // their initialisation, which C++ rejects.
        case errc::contract_broken: {
            char query[64] = "";
            if (s.where == place::query) std::snprintf(query, sizeof query, "query %lld: ", s.index);
            char pair[96] = "";
            // The pair is printed inside the parentheses that only a reason opens, so without a
            // reason it is left out.
            if (s.pair[0] > 0 && s.reason)
                std::snprintf(pair, sizeof pair, "line records %lld and %lld: ", s.pair[0], s.pair[1]);
            // With query 2, detail D, reason R and pair 3, 5 this gives "query 2: input contract
            // broken: D (line records 3 and 5: R)"; without a reason it ends after D.
            std::snprintf(out, cap, "%sinput contract broken: %s%s%s%s%s", query, s.detail ? s.detail : "",
                          s.reason ? " (" : "", pair, s.reason ? s.reason : "", s.reason ? ")" : "");
            break;
        }
        case errc::read_failed:
            if (system_reason)
                std::snprintf(out, cap, "cannot read the input: %s", system_reason);
            else
                std::snprintf(out, cap, "cannot read the input: error %d", s.sys_errno);
            break;
        case errc::write_failed:
            if (system_reason)
                std::snprintf(out, cap, "cannot write the answers: %s", system_reason);
            else
                std::snprintf(out, cap, "cannot write the answers: error %d", s.sys_errno);
            break;
    }
    return m;
}

}  // namespace cab
