// The portable elementary functions against the C library: over a million arguments per
// function, in the ranges the game feeds them and beyond, each result must lie less than one
// ulp from the true value (taken from the long double functions, eleven bits more precise),
// so it is the correctly rounded double or its neighbour, and within one ulp of glibc's (unless
// glibc is the farther of the two from the true value: its cos is 8 ulps off at the hardest
// reduction case below).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "base/portable_math.h"

namespace {

struct Rng {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint64_t next()
    {
        state += 0x9E3779B97F4A7C15ull;  // splitmix64
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // |x| log-uniform between 2^lo and 2^hi, random sign.
    double logUniform(double lo, double hi)
    {
        double x = std::exp2(uniform(lo, hi));
        return (next() & 1) ? -x : x;
    }
};

// |got - ref| in ulps of the true value's binade (subnormal spacing at the bottom).
double errorInUlps(double got, long double ref)
{
    if (ref == 0.0L) return got == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    int e = 0;
    std::frexp(ref, &e);  // |ref| in [2^(e-1), 2^e)
    long double ulp = std::ldexp(1.0L, std::max(e - 53, -1074));
    return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

// Distance in representable doubles between two finite doubles.
uint64_t ulpDistance(double a, double b)
{
    auto ordered = [](double x) {
        int64_t i = std::bit_cast<int64_t>(x);
        return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
    };
    int64_t ia = ordered(a), ib = ordered(b);
    return ia > ib ? uint64_t(ia) - uint64_t(ib) : uint64_t(ib) - uint64_t(ia);
}

// Within one ulp of the C library's result, or closer to the true value than it is.
bool agreesWithLibc(double got, double libc, long double ref)
{
    return ulpDistance(got, libc) <= 1 || errorInUlps(got, ref) < errorInUlps(libc, ref);
}

struct Range {
    const char* name;
    int count;
    double (*draw)(Rng&);
};

struct Function {
    const char* name;
    double (*ours)(double);
    double (*libc)(double);
    long double (*reference)(long double);
};

void checkAgainstLibc(const Function& f, std::initializer_list<Range> ranges)
{
    Rng rng;
    for (const Range& range : ranges) {
        double worst = 0.0, worstAt = 0.0;
        int differFromLibc = 0, failures = 0;
        for (int i = 0; i < range.count; ++i) {
            double x = range.draw(rng);
            double got = f.ours(x);
            double libc = f.libc(x);
            long double ref = f.reference(x);
            double err = errorInUlps(got, ref);
            if (err > worst) worst = err, worstAt = x;
            if (got != libc) ++differFromLibc;
            if ((err >= 1.0 || !agreesWithLibc(got, libc, ref)) && ++failures <= 5) {
                ADD_FAILURE() << f.name << "(" << std::hexfloat << x << ") = " << got
                              << ", libc " << libc << std::defaultfloat << ", error " << err
                              << " ulp [" << range.name << "]";
            }
        }
        std::printf("%s %-22s worst %.3f ulp at %a, %d of %d differ from libc\n", f.name,
                    range.name, worst, worstAt, differFromLibc, range.count);
    }
}

const Function sinF{"pmSin", pmSin, [](double x) { return std::sin(x); },
                    [](long double x) { return std::sin(x); }};
const Function cosF{"pmCos", pmCos, [](double x) { return std::cos(x); },
                    [](long double x) { return std::cos(x); }};
const Function tanF{"pmTan", pmTan, [](double x) { return std::tan(x); },
                    [](long double x) { return std::tan(x); }};
const Function expF{"pmExp", pmExp, [](double x) { return std::exp(x); },
                    [](long double x) { return std::exp(x); }};
const Function atanF{"pmAtan", pmAtan, [](double x) { return std::atan(x); },
                     [](long double x) { return std::atan(x); }};

// Angles: poses and swings within a few turns, decorative animation driven by the clock for
// hours, every magnitude down to tiny, and huge arguments that need the long reduction.
const std::initializer_list<Range> angleRanges = {
    {"[-2pi, 2pi]", 400000, [](Rng& r) { return r.uniform(-6.283185307179586, 6.283185307179586); }},
    {"[-1e4, 1e4]", 300000, [](Rng& r) { return r.uniform(-1e4, 1e4); }},
    {"2^-30..2^30", 250000, [](Rng& r) { return r.logUniform(-30, 30); }},
    {"2^19..2^1023", 50000, [](Rng& r) { return r.logUniform(19, 1023); }},
};

// mingw-w64's sin, cos and tan, double and long double alike, are the x87 instructions, whose
// argument reduction uses a 66-bit pi: near multiples of pi/2 and for large arguments they are
// off by many ulps, so there is no reference to check against. That our functions give the same
// bits on Windows as on Linux is checked by the recorded game's trace under Wine.
#ifdef _WIN32
#define SKIP_WITHOUT_TRIGONOMETRY_REFERENCE() GTEST_SKIP() << "no exact sin, cos or tan in this C library"
#else
#define SKIP_WITHOUT_TRIGONOMETRY_REFERENCE() (void)0
#endif

}  // namespace

TEST(PortableMath, SinMatchesLibc)
{
    SKIP_WITHOUT_TRIGONOMETRY_REFERENCE();
    checkAgainstLibc(sinF, angleRanges);
}
TEST(PortableMath, CosMatchesLibc)
{
    SKIP_WITHOUT_TRIGONOMETRY_REFERENCE();
    checkAgainstLibc(cosF, angleRanges);
}

TEST(PortableMath, TanMatchesLibc)
{
    SKIP_WITHOUT_TRIGONOMETRY_REFERENCE();
    checkAgainstLibc(tanF, {
        {"[-pi/2, pi/2]", 500000, [](Rng& r) { return r.uniform(-1.5707963267948966, 1.5707963267948966); }},
        {"[-1e4, 1e4]", 250000, [](Rng& r) { return r.uniform(-1e4, 1e4); }},
        {"2^-30..2^30", 250000, [](Rng& r) { return r.logUniform(-30, 30); }},
        {"2^19..2^1023", 50000, [](Rng& r) { return r.logUniform(19, 1023); }},
    });
}

TEST(PortableMath, ExpMatchesLibc)
{
    // Damping factors e^(-k d) are small negative arguments; the rest covers the full range
    // including subnormal results.
    checkAgainstLibc(expF, {
        {"[-1, 1]", 500000, [](Rng& r) { return r.uniform(-1.0, 1.0); }},
        {"[-50, 50]", 250000, [](Rng& r) { return r.uniform(-50.0, 50.0); }},
        {"[-745, 709.78]", 200000, [](Rng& r) { return r.uniform(-745.0, 709.78); }},
        {"2^-60..2^-1", 100000, [](Rng& r) { return r.logUniform(-60, -1); }},
    });
}

TEST(PortableMath, AtanMatchesLibc)
{
    checkAgainstLibc(atanF, {
        {"[-2, 2]", 400000, [](Rng& r) { return r.uniform(-2.0, 2.0); }},
        {"[-1e3, 1e3]", 300000, [](Rng& r) { return r.uniform(-1e3, 1e3); }},
        {"2^-30..2^70", 300000, [](Rng& r) { return r.logUniform(-30, 70); }},
    });
}

TEST(PortableMath, SpecialValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    for (double (*f)(double) : {pmSin, pmCos, pmTan}) {
        EXPECT_TRUE(std::isnan(f(inf)));
        EXPECT_TRUE(std::isnan(f(-inf)));
        EXPECT_TRUE(std::isnan(f(nan)));
    }
    EXPECT_TRUE(std::isnan(pmExp(nan)));
    EXPECT_TRUE(std::isnan(pmAtan(nan)));

    // Odd functions keep the sign of zero and return tiny arguments unchanged.
    for (double (*f)(double) : {pmSin, pmTan, pmAtan}) {
        EXPECT_TRUE(std::signbit(f(-0.0)));
        EXPECT_EQ(f(0.0), 0.0);
        EXPECT_EQ(f(tiny), tiny);
        EXPECT_EQ(f(-0x1p-30), -0x1p-30);
    }
    EXPECT_EQ(pmCos(0.0), 1.0);
    EXPECT_EQ(pmCos(-0.0), 1.0);

    EXPECT_EQ(pmExp(0.0), 1.0);
    EXPECT_EQ(pmExp(1.0), std::exp(1.0));
    EXPECT_EQ(pmExp(-inf), 0.0);
    EXPECT_EQ(pmExp(inf), inf);
    EXPECT_EQ(pmExp(710.0), inf);
    EXPECT_EQ(pmExp(-746.0), 0.0);
    // The largest argument with a finite result, and the smallest subnormal result.
    EXPECT_EQ(pmExp(0x1.62e42fefa39efp+9), std::exp(0x1.62e42fefa39efp+9));
    EXPECT_EQ(pmExp(-745.13), tiny);

    EXPECT_EQ(pmAtan(inf), std::atan(inf));
    EXPECT_EQ(pmAtan(-inf), -std::atan(inf));
    EXPECT_EQ(pmAtan(1.0), std::atan(1.0));
}

TEST(PortableMath, ArgumentsNearMultiplesOfHalfPi)
{
    // The closest doubles to multiples of pi/2 leave a reduced argument with most leading bits
    // cancelled; the reduction must keep full relative precision there.
    SKIP_WITHOUT_TRIGONOMETRY_REFERENCE();
    const double cases[] = {
        1.5707963267948966, 3.141592653589793, 4.71238898038469, 6.283185307179586,
        314159.2653589793, 0x1.921fb54442d18p+18, 0x1.921fb54442d18p+19,  // around 2^19
        6381956970095103.0 * 0x1p797,  // the double nearest a multiple of pi/2 overall
        1e22, 0x1.fffffffffffffp+1023,
    };
    for (double x : cases) {
        for (double v : {x, -x, std::nextafter(x, 0.0), std::nextafter(x, 2 * x)}) {
            if (std::isinf(v)) continue;
            long double s = std::sin(static_cast<long double>(v));
            long double c = std::cos(static_cast<long double>(v));
            EXPECT_LT(errorInUlps(pmSin(v), s), 1.0) << std::hexfloat << v;
            EXPECT_LT(errorInUlps(pmCos(v), c), 1.0) << std::hexfloat << v;
            EXPECT_TRUE(agreesWithLibc(pmSin(v), std::sin(v), s)) << std::hexfloat << v;
            EXPECT_TRUE(agreesWithLibc(pmCos(v), std::cos(v), c)) << std::hexfloat << v;
        }
    }
}
