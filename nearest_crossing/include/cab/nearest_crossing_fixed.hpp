// format_fixed: a double in fixed-point decimal, byte for byte as glibc's
// printf("%.*f", digits, x) prints it, on every platform and C runtime. The text is the
// exact binary value rounded to digits decimals, ties to even (glibc in the default
// rounding mode): an optional '-' (for every value with the sign bit set, -0.0 and
// values that round to zero included), the integer digits (at least one), then '.' and
// the decimals unless digits is 0; "inf", "-inf", "nan" or "-nan" (by the sign bit)
// for the values that are no number. The point is always '.', whatever the locale.
//
// Exact arithmetic on a small big integer of 32-bit limbs on the stack: no allocation,
// no shared state, no 128-bit integer type, no floating-point operation; at 20
// decimals, from 2^-28 to below 2^52 (the answers' usual range), two 64-bit words
// instead. Cost: about ten nanoseconds there, some tens for other values below 2^64 at
// 20 decimals; a microsecond or two near the top of the double range, where the integer
// has hundreds of digits.
#pragma once

#include <cstddef>

namespace cab {

// The most decimals format_fixed prints.
constexpr int fixed_max_digits = 100;

// A buffer of this many bytes holds any text of format_fixed and the zero byte after
// it: a sign, the 309 integer digits of the largest double, the point, the decimals.
constexpr std::size_t fixed_max = 1 + 309 + 1 + fixed_max_digits + 1;

// Writes the text of printf("%.*f", digits, x) at out, then a zero byte, and returns
// the text's length (without the zero byte). out must hold fixed_max bytes, or the
// text and its zero byte. A negative digits means 6, as in printf; one above
// fixed_max_digits means fixed_max_digits (printf would print more decimals).
std::size_t format_fixed(double x, int digits, char* out);

}  // namespace cab
