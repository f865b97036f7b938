// The shared random generator of the waves: one 64-bit state for every arena, 0 when the
// program starts and never reseeded. Every run draws the same sequence, so a recorded game
// replays the same waves; a new game goes on where the previous one left off.
#pragma once
#include <cstdint>

// The generator's state; simulation state (a digest of the world includes it). Only tests
// set it, to start a sequence from a known point.
extern std::uint64_t randomState;

// Advances the state by one mixing round and returns the new state.
std::uint64_t nextRandom();

// A height on the beach strip, from -1.5 to 1.5 (both ends included): one nextRandom() draw.
double randomHeight();
