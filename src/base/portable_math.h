// Elementary functions of our own for everything the simulation computes: the same bits on
// every platform and C library, so a recorded game replays identically everywhere. Each result
// is within one ulp of the correctly rounded value; the code uses only IEEE double additions,
// multiplications and divisions (no fused multiply-add, no long double), which every compiler
// evaluates the same way under -ffp-contract=off.
#pragma once

// Sine and cosine of an angle in radians. Exact argument reduction by pi/2 for |x| up to about
// 1e9; beyond that (never reached by the game) the reduction loses accuracy gracefully.
// NaN and infinities give NaN.
double pmSin(double x);
double pmCos(double x);
// Tangent of an angle in radians; same reduction as pmSin.
double pmTan(double x);
// e to the power x; 0 below about -745, +infinity above about 709.78.
double pmExp(double x);
// Arc tangent in radians, in [-pi/2, pi/2].
double pmAtan(double x);
