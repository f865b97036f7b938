// The key-state table, its ageing and the controls read from it.
#include "base/keys.h"

// Keeps a two-bit state per key in one shared table, from which the controls combine two keys
// each.
std::unordered_map<int32_t, uint32_t> keyStates;

uint32_t getKeyState(int32_t key, uint32_t defaultState)
{
    // An existing entry keeps its state; defaultState matters only on the first ask.
    return keyStates.try_emplace(key, defaultState).first->second;
}

uint32_t peekKeyState(int32_t key)
{
    auto found = keyStates.find(key);
    return found == keyStates.end() ? uint32_t(Up) : found->second;
}

void ageKeyStates()
{
    // Pressed (3) becomes Held (1), Released (2) becomes Up (0).
    for (auto& entry : keyStates) entry.second &= 1u;
}

namespace {
uint32_t either(int32_t a, int32_t b) { return getKeyState(a, Up) | getKeyState(b, Up); }
} // namespace

int horizontalInput()
{
    // Bit 0 alone counts, so a key released in this step no longer steers.
    return int(either(Key::D, Key::ArrowRight) & 1u) - int(either(Key::A, Key::ArrowLeft) & 1u);
}

int verticalInput()
{
    return int(either(Key::W, Key::ArrowUp) & 1u) - int(either(Key::S, Key::ArrowDown) & 1u);
}

// A fresh press still counts while the other key is held: 3 | 1 == 3.
bool attackPressed() { return either(Key::X, Key::Space) == Pressed; }
bool equipPressed() { return either(Key::Z, Key::Enter) == Pressed; }
