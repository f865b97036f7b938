// A 64-bit fingerprint of the simulation state, to compare two runs of the same game step for
// step (the headless lab against the real program, a run against itself). It covers every live
// object in update order with its typeId and the exact bits of every field the simulation reads
// or writes, saved or not, and the shared random state. Drawing state (the walk animation, the
// highlight, textures) is left out: it may differ between a run that draws and one that does
// not without changing the game.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct WorldRegistry;

// 64-bit FNV-1a over bytes; numbers are fed as their little-endian bytes, so the value is the
// same on every platform.
struct Fnv1a {
    std::uint64_t value = 0xcbf29ce484222325ull;

    void bytes(const void* data, std::size_t count);
    void u64(std::uint64_t v);
    void i32(std::int32_t v);
    void f64(double v);  // the IEEE bits
    void boolean(bool v) { i32(v ? 1 : 0); }
};

// The digest of the registry's live objects (groups in ascending TypeId, each first to last)
// and of the random state. Call it between steps, when the pending queues are empty.
std::uint64_t worldDigest(const WorldRegistry& registry);

// The digest as 16 lower-case hex digits.
std::string digestHex(std::uint64_t digest);
