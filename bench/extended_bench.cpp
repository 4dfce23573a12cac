// extended_bench: the search's edge-key computation in long double and in cab::ext.
//
// Per line: det = nu*b - a*nv, term = (double)(nv * -c), key = (double)((-e*b - term) /
// det), i.e. three products, two differences, one quotient and two roundings to double,
// over 4,096 lines of seeded coefficients; also the single operations in a loop each.
// Prints the median over repeated runs in nanoseconds per line or operation and the
// ratio ext / long double, and checks that both types gave the same keys. x86 only (the
// long double side is the x87 type). Cost: about a second.
//
// g++ -std=c++17 -O2 -ffp-contract=off bench/extended_bench.cpp -o extended_bench

#include "nearest_crossing/extended.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

static_assert(CAB_X87_NATIVE, "the comparison needs the x87 long double");

namespace {

struct line {
    int a, b, c;
};

template <class R>
__attribute__((noinline)) void keys(const std::vector<line>& lines, double nu, double nv, double e,
                                    std::vector<double>& out) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const line& l = lines[i];
        R det = static_cast<R>(nu) * l.b - static_cast<R>(l.a) * nv;
        R ck = l.c;
        double term = cab::to_double(nv * -ck);
        out[i] = cab::to_double((-static_cast<R>(e) * l.b - term) / det);
    }
}

// One operation over the array, a chain through x so that none is skipped.
template <class R, int op>
__attribute__((noinline)) double single(const std::vector<double>& v) {
    R x = 1;
    double s = 0;
    for (double d : v) {
        switch (op) {
        case 0: x = x * d; break;
        case 1: x = x + d; break;
        case 2: x = d / x; break;
        case 3: x = cab::sqrt_ext(x + d); break;
        default: s += cab::to_double(x + d); break;
        }
    }
    return s + cab::to_double(x);
}

template <class F>
double median_ns(F f, size_t per_run) {
    std::vector<double> t;
    for (int rep = 0; rep < 301; ++rep) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(per_run));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

volatile double sink;

}  // namespace

int main() {
    std::mt19937_64 rng(1);
    const size_t n = 1 << 12;  // short runs, so that most are not interrupted on a busy machine
    std::vector<line> lines(n);
    for (line& l : lines) {
        auto coef = [&] { return static_cast<int>(rng() % 65535) - 32767; };
        l = {coef(), coef(), coef()};
        if (l.b == 0) l.b = 1;
    }
    const double nu = 0.6000000000000000888, nv = -0.8, e = 12345.678901;
    std::vector<double> out_ld(n), out_ext(n);

    double t_ld = median_ns([&] { keys<long double>(lines, nu, nv, e, out_ld); }, n);
    double t_ext = median_ns([&] { keys<cab::ext>(lines, nu, nv, e, out_ext); }, n);
    bool same = std::equal(out_ld.begin(), out_ld.end(), out_ext.begin(),
                           [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; });
    std::printf("%-24s %10s %10s %8s\n", "ns per line or op", "long dbl", "cab::ext", "ratio");
    std::printf("%-24s %10.2f %10.2f %8.2f\n", "edge key (full line)", t_ld, t_ext, t_ext / t_ld);

    std::vector<double> v(n);
    for (double& d : v) d = 1.0 + static_cast<double>(rng() >> 11) * 0x1p-53;
    const char* names[] = {"x * d", "x + d", "d / x", "sqrt(x + d)", "to_double(x + d)"};
    double r[5][2];
    r[0][0] = median_ns([&] { sink = single<long double, 0>(v); }, n);
    r[0][1] = median_ns([&] { sink = single<cab::ext, 0>(v); }, n);
    r[1][0] = median_ns([&] { sink = single<long double, 1>(v); }, n);
    r[1][1] = median_ns([&] { sink = single<cab::ext, 1>(v); }, n);
    r[2][0] = median_ns([&] { sink = single<long double, 2>(v); }, n);
    r[2][1] = median_ns([&] { sink = single<cab::ext, 2>(v); }, n);
    r[3][0] = median_ns([&] { sink = single<long double, 3>(v); }, n);
    r[3][1] = median_ns([&] { sink = single<cab::ext, 3>(v); }, n);
    r[4][0] = median_ns([&] { sink = single<long double, 4>(v); }, n);
    r[4][1] = median_ns([&] { sink = single<cab::ext, 4>(v); }, n);
    for (int i = 0; i < 5; ++i)
        std::printf("%-24s %10.2f %10.2f %8.2f\n", names[i], r[i][0], r[i][1], r[i][1] / r[i][0]);
    std::printf("keys identical: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
