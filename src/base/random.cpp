// The shared random generator: a multiply-xorshift mix of the previous state, all in unsigned
// 64-bit arithmetic with wrap-around and logical shifts, so it gives the same numbers on every
// compiler and platform.
#include "base/random.h"

std::uint64_t randomState = 0;

std::uint64_t nextRandom()
{
    std::uint64_t x = randomState * 0xb5297a4db5297a4dull;
    x ^= x >> 8;
    x += 0x68e31da468e31da4ull;
    x ^= x << 8;
    x *= 0x1b56c4e91b56c4e9ull;
    x ^= x >> 8;
    randomState = x;
    return x;
}

double randomHeight()
{
    // 0x1p-64 maps the draw onto [0, 1]; values near 2^64 round up to exactly 1, hence the
    // closed interval.
    return static_cast<double>(nextRandom()) * 0x1p-64 * 3.0 - 1.5;
}
