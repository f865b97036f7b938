// Portable elementary functions. Every function reduces its argument exactly (or to far more
// bits than a double holds), evaluates its kernel in double-double arithmetic where the
// leading terms need it and in plain double for the small high-order terms, and rounds once at
// the end. The error before that final rounding is a few units in the 60th bit, so results
// are the correctly rounded value except in rare near-halfway cases, where they are its
// neighbour. Only IEEE +, -, *, / on doubles are used; the exact products come from Dekker's
// splitting, not from a fused multiply-add, so every compiler gets the same bits.
#include "base/portable_math.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace {

// ---- Double-double arithmetic: a value hi + lo with |lo| <= half an ulp of hi. ----

struct DD {
    double hi;
    double lo;
};

// a + b exactly as s + e (Knuth), for any magnitudes.
DD twoSum(double a, double b)
{
    double s = a + b;
    double bb = s - a;
    double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// a + b exactly as s + e, for |a| >= |b| (or a == 0).
DD fastTwoSum(double a, double b)
{
    double s = a + b;
    double e = b - (s - a);
    return {s, e};
}

// a = hi + lo with hi holding the upper 26 bits (Veltkamp); valid for |a| < 2^996.
void split(double a, double& hi, double& lo)
{
    double t = 134217729.0 * a;  // 2^27 + 1
    hi = t - (t - a);
    lo = a - hi;
}

// a * b exactly as p + e (Dekker).
DD twoProd(double a, double b)
{
    double p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, e};
}

DD add(DD a, DD b)
{
    DD s = twoSum(a.hi, b.hi);
    double e = s.lo + (a.lo + b.lo);
    return fastTwoSum(s.hi, e);
}

DD add(DD a, double b)
{
    DD s = twoSum(a.hi, b);
    return fastTwoSum(s.hi, s.lo + a.lo);
}

DD mul(DD a, DD b)
{
    DD p = twoProd(a.hi, b.hi);
    double e = p.lo + (a.hi * b.lo + a.lo * b.hi);
    return fastTwoSum(p.hi, e);
}

DD mul(DD a, double b)
{
    DD p = twoProd(a.hi, b);
    return fastTwoSum(p.hi, p.lo + a.lo * b);
}

DD div(DD a, DD b)
{
    double q = a.hi / b.hi;
    // remainder a - q * b, with q * b.hi exact
    DD p = twoProd(q, b.hi);
    double r = ((a.hi - p.hi) - p.lo + a.lo) - q * b.lo;
    return fastTwoSum(q, r / b.hi);
}

DD neg(DD a) { return {-a.hi, -a.lo}; }

// The rounded value of a normalised double-double.
double round(DD a) { return a.hi + a.lo; }

double absolute(double x) { return x < 0.0 ? -x : x; }

// Round to the nearest integer (ties to even) for |v| < 2^51, independent of any library call.
double roundToInt(double v)
{
    const double shifter = 6755399441055744.0;  // 1.5 * 2^52
    return (v + shifter) - shifter;
}

// 2^k for -1022 <= k <= 1023, built from its bits.
double powerOfTwo(int k) { return std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52); }

// ---- Reduction by pi/2: x = n * pi/2 + r with |r| <= pi/4 (a hair more at ties). ----

struct Reduced {
    int quadrant;  // n mod 4
    DD r;
};

// pi/2 split into three 33-bit parts and a remainder: n * P1..P3 is exact for n < 2^20.
constexpr double pio2Part1 = 0x1.921fb544p+0;
constexpr double pio2Part2 = 0x1.0b4611a6p-34;
constexpr double pio2Part3 = 0x1.3198a2ep-69;
constexpr double pio2Part4 = 0x1.b839a252049c1p-104;
constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
constexpr DD pio2 = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr DD pio4 = {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55};

// The bits of 2/pi after the binary point, 32 at a time.
constexpr uint32_t twoOverPiBits[] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB,
    0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E,
    0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B,
    0xBDF9283B, 0x1FF897FF, 0xDE05980F, 0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7,
    0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B, 0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1,
    0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D, 0xA9E39161, 0x5EE61B08,
};
constexpr int twoOverPiLimbs = sizeof(twoOverPiBits) / sizeof(twoOverPiBits[0]);

uint32_t twoOverPiLimb(int index)
{
    return index >= 0 && index < twoOverPiLimbs ? twoOverPiBits[index] : 0u;
}

// Medium arguments, |x| < 2^19: subtract n * pi/2 in parts, each product exact, the first
// difference exact by Sterbenz's lemma, the rest accumulated as a double-double.
Reduced reduceMedium(double x)
{
    double n = roundToInt(x * twoOverPi);
    double w = x - n * pio2Part1;
    DD s = twoSum(w, -n * pio2Part2);
    DD t = twoSum(s.hi, -n * pio2Part3);
    double lo = (s.lo + t.lo) - n * pio2Part4;
    Reduced result;
    result.quadrant = static_cast<int>(static_cast<int64_t>(n) & 3);
    result.r = fastTwoSum(t.hi, lo);
    return result;
}

// Large arguments, |x| >= 2^19 (finite): the fraction of x * 2/pi / 4 from an exact product of
// x's 53-bit mantissa with a 288-bit window of 2/pi (Payne and Hanek). The bits of 2/pi above
// the window only add whole multiples of 4 quadrants; those below it change the fraction by
// less than 2^-200.
Reduced reduceLarge(double x)
{
    uint64_t bits = std::bit_cast<uint64_t>(x);
    bool negative = (bits >> 63) != 0;
    int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1075;  // x = m * 2^exponent
    uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);

    // m * 2^(exponent - 2) = (m << j) * 2^(32 * (k - 2)), with exponent + 62 >= 0 here.
    int shifted = exponent + 62;
    int k = shifted / 32;
    int j = shifted % 32;
    uint64_t a = (mantissa & 0xFFFFFFFFu) << j;
    uint64_t c = ((mantissa >> 32) << j) + (a >> 32);
    const uint32_t m[3] = {static_cast<uint32_t>(c >> 32), static_cast<uint32_t>(c),
                           static_cast<uint32_t>(a)};  // most significant first

    constexpr int windowLimbs = 9;
    uint32_t window[windowLimbs];
    for (int u = 0; u < windowLimbs; ++u) window[u] = twoOverPiLimb(k - 2 + u);

    // Low windowLimbs limbs of m * window: the fraction, most significant limb first.
    uint32_t fraction[windowLimbs] = {};
    uint64_t carry = 0;
    for (int place = 0; place < windowLimbs; ++place) {  // place 0 = least significant limb
        uint64_t low = carry & 0xFFFFFFFFu;
        uint64_t high = carry >> 32;
        for (int mi = 0; mi < 3; ++mi) {
            int wi = place - (2 - mi);  // limb place of m[mi] is 2 - mi
            if (wi < 0) continue;
            uint64_t product = uint64_t(m[mi]) * window[windowLimbs - 1 - wi];
            low += product & 0xFFFFFFFFu;
            high += product >> 32;
        }
        fraction[windowLimbs - 1 - place] = static_cast<uint32_t>(low);
        carry = high + (low >> 32);
    }

    // 4 * fraction = quadrant + f; centre f into [-1/2, 1/2).
    int quadrant = static_cast<int>(fraction[0] >> 30);
    fraction[0] &= 0x3FFFFFFFu;
    bool centred = (fraction[0] & 0x20000000u) != 0;
    if (centred) {
        quadrant += 1;
        uint64_t borrow = 1;  // two's complement: ~f + 1
        for (int u = windowLimbs - 1; u >= 0; --u) {
            uint64_t v = uint64_t(static_cast<uint32_t>(~fraction[u])) + borrow;
            fraction[u] = static_cast<uint32_t>(v);
            borrow = v >> 32;
        }
        fraction[0] &= 0x3FFFFFFFu;
    }
    DD f = {0.0, 0.0};
    for (int u = windowLimbs - 1; u >= 0; --u) {
        double scale = powerOfTwo(2 - 32 * (u + 1));
        f = add(f, static_cast<double>(fraction[u]) * scale);
    }
    if (centred) f = neg(f);

    Reduced result;
    result.r = mul(f, pio2);
    result.quadrant = quadrant & 3;
    if (negative) {
        result.r = neg(result.r);
        result.quadrant = (4 - result.quadrant) & 3;
    }
    return result;
}

Reduced reduce(double x)
{
    double ax = absolute(x);
    if (ax <= pio4.hi) return {0, {x, 0.0}};
    if (ax < 524288.0) return reduceMedium(x);
    return reduceLarge(x);
}

// ---- Kernels on |r| <= pi/4 (+ a hair), returning double-doubles. ----

// 1/(2k+1)!, alternating signs, k = 1..10; the first two as double-doubles.
constexpr DD sinC1 = {-0x1.5555555555555p-3, -0x1.5555555555555p-57};
constexpr DD sinC2 = {0x1.1111111111111p-7, 0x1.1111111111111p-63};
constexpr double sinC[] = {
    -1.0 / 5040.0,  1.0 / 362880.0,  -1.0 / 39916800.0, 1.0 / 6227020800.0,
    -1.0 / 1307674368000.0, 1.0 / 355687428096000.0, -1.0 / 121645100408832000.0,
    1.0 / 51090942171709440000.0,
};

DD sinKernel(DD r)
{
    DD z = mul(r, r);
    double q = sinC[7];
    for (int i = 6; i >= 0; --i) q = sinC[i] + z.hi * q;
    DD p = add(sinC2, z.hi * q);
    p = add(sinC1, mul(z, p));
    DD tail = mul(mul(r, z), p);  // r^3 * (...)
    return add(r, tail);
}

// 1/(2k)!, alternating signs, k = 1..10; 1/2 is exact, 1/24 a double-double.
constexpr DD cosC2 = {0x1.5555555555555p-5, 0x1.5555555555555p-59};
constexpr double cosC[] = {
    -1.0 / 720.0, 1.0 / 40320.0, -1.0 / 3628800.0, 1.0 / 479001600.0,
    -1.0 / 87178291200.0, 1.0 / 20922789888000.0, -1.0 / 6402373705728000.0,
    1.0 / 2432902008176640000.0,
};

DD cosKernel(DD r)
{
    DD z = mul(r, r);
    double q = cosC[7];
    for (int i = 6; i >= 0; --i) q = cosC[i] + z.hi * q;
    DD p = add(cosC2, z.hi * q);
    p = add(mul(z, p), -0.5);
    return add(mul(z, p), 1.0);
}

bool isFinite(double x) { return absolute(x) <= std::numeric_limits<double>::max(); }

}  // namespace

double pmSin(double x)
{
    if (!isFinite(x)) return x - x;  // NaN for NaN and infinities
    if (absolute(x) < 0x1p-27) return x;  // sin x = x - x^3/6 rounds to x
    Reduced red = reduce(x);
    switch (red.quadrant) {
    case 0: return round(sinKernel(red.r));
    case 1: return round(cosKernel(red.r));
    case 2: return -round(sinKernel(red.r));
    default: return -round(cosKernel(red.r));
    }
}

double pmCos(double x)
{
    if (!isFinite(x)) return x - x;
    if (absolute(x) < 0x1p-27) return 1.0;
    Reduced red = reduce(x);
    switch (red.quadrant) {
    case 0: return round(cosKernel(red.r));
    case 1: return -round(sinKernel(red.r));
    case 2: return -round(cosKernel(red.r));
    default: return round(sinKernel(red.r));
    }
}

double pmTan(double x)
{
    if (!isFinite(x)) return x - x;
    if (absolute(x) < 0x1p-27) return x;  // tan x = x + x^3/3 rounds to x
    Reduced red = reduce(x);
    DD s = sinKernel(red.r);
    DD c = cosKernel(red.r);
    // tan(r + n pi/2) is tan r for even n and -1/tan r = -cos r / sin r for odd n.
    if ((red.quadrant & 1) == 0) return round(div(s, c));
    return -round(div(c, s));
}

namespace {

// ln 2 = ln2Hi + ln2Lo, ln2Hi with 32 bits so that k * ln2Hi is exact for |k| < 2^21.
constexpr double ln2Hi = 0x1.62e42feep-1;
constexpr double ln2Lo = 0x1.a39ef35793c76p-33;
constexpr double invLn2 = 0x1.71547652b82fep+0;

// 1/k!, k = 4..17, and 1/6 as a double-double.
constexpr DD expC3 = {0x1.5555555555555p-3, 0x1.5555555555555p-57};
constexpr double expC[] = {
    1.0 / 24.0, 1.0 / 120.0, 1.0 / 720.0, 1.0 / 5040.0, 1.0 / 40320.0,
    1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0, 1.0 / 479001600.0,
    1.0 / 6227020800.0, 1.0 / 87178291200.0, 1.0 / 1307674368000.0,
    1.0 / 20922789888000.0, 1.0 / 355687428096000.0,
};
constexpr int expTerms = sizeof(expC) / sizeof(expC[0]);

}  // namespace

double pmExp(double x)
{
    if (x != x) return x + x;  // NaN
    if (x > 709.782712893384) return std::numeric_limits<double>::infinity();
    if (x < -745.1332191019412) return 0.0;
    if (absolute(x) < 0x1p-54) return 1.0 + x;

    // x = k ln 2 + r, |r| <= ln 2 / 2: x - k * ln2Hi is exact (Sterbenz, or k = 0).
    double k = roundToInt(x * invLn2);
    DD r = twoSum(x - k * ln2Hi, -k * ln2Lo);

    double q = expC[expTerms - 1];
    for (int i = expTerms - 2; i >= 0; --i) q = expC[i] + r.hi * q;
    DD p = add(expC3, r.hi * q);
    p = add(mul(r, p), 0.5);
    p = add(mul(r, p), 1.0);
    p = add(mul(r, p), 1.0);
    double y = round(p);

    // y * 2^k, with a single rounding even where the result is subnormal or at the top.
    int ki = static_cast<int>(k);
    if (ki > 1023) return (y * 2.0) * powerOfTwo(ki - 1);
    if (ki < -1021) return (y * powerOfTwo(ki + 600)) * powerOfTwo(-600);
    return y * powerOfTwo(ki);
}

namespace {

// atan(i / 8) for i = 0..16.
constexpr DD atanOfEighths[] = {
    {0.0, 0.0},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
    {0x1.b034f38649c88p-1, -0x1.be88d6936f833p-55},
    {0x1.cac7c57846f9ep-1, 0x1.0dae13ad18a6bp-55},
    {0x1.e24dd44c855d1p-1, 0x1.f7ac612ab33d8p-55},
    {0x1.f730bd281f69bp-1, 0x1.007887af0cbbdp-56},
    {0x1.04e67277a01d7p+0, 0x1.7115496c13eb6p-57},
    {0x1.0d38f2c5ba09fp+0, -0x1.bd0dc231bfd70p-54},
    {0x1.14b1dd5f90ce1p+0, -0x1.212d570a63fa2p-56},
    {0x1.1b6e192ebbe44p+0, 0x1.b1b466a88828ep-54},
};

// (-1)^k / (2k+1), k = 1..9.
constexpr double atanC[] = {
    -1.0 / 3.0, 1.0 / 5.0, -1.0 / 7.0, 1.0 / 9.0, -1.0 / 11.0,
    1.0 / 13.0, -1.0 / 15.0, 1.0 / 17.0, -1.0 / 19.0,
};
constexpr int atanTerms = sizeof(atanC) / sizeof(atanC[0]);

// atan(y) for 0 <= y <= 2 (+ a hair) given as a double-double: with c = i/8 the nearest
// eighth, atan y = atan c + atan t, t = (y - c) / (1 + c y), |t| <= 1/16. The polynomial tail
// is below 0.2 % of t, so plain doubles suffice for it.
DD atanReduced(DD y)
{
    int i = static_cast<int>(roundToInt(y.hi * 8.0));
    if (i > 16) i = 16;
    double c = i * 0.125;
    DD t;
    if (i == 0) {
        t = y;
    } else {
        DD numerator = add(DD{y.hi - c, 0.0}, y.lo);  // y.hi - c exact (Sterbenz)
        DD denominator = add(mul(y, c), 1.0);
        t = div(numerator, denominator);
    }
    double z = t.hi * t.hi;
    double q = atanC[atanTerms - 1];
    for (int k = atanTerms - 2; k >= 0; --k) q = atanC[k] + z * q;
    double tail = t.hi * z * q;
    return add(atanOfEighths[i], add(t, tail));
}

}  // namespace

double pmAtan(double x)
{
    if (x != x) return x + x;
    double ax = absolute(x);
    if (ax < 0x1p-27) return x;  // atan x = x - x^3/3 rounds to x
    double result;
    if (ax <= 2.0) {
        result = round(atanReduced({ax, 0.0}));
    } else if (ax < 0x1p60) {
        // atan x = pi/2 - atan(1/x)
        DD inverse = div(DD{1.0, 0.0}, DD{ax, 0.0});
        result = round(add(pio2, neg(atanReduced(inverse))));
    } else {
        result = round(pio2);  // 1/x is below half an ulp of pi/2
    }
    return x < 0.0 ? -result : result;
}
