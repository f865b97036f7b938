// Keyboard state: per-key states refreshed once per step, so that an action fires once per
// press. Readers ask this table, never the platform (the loop's Escape test is the exception).
// The same table is what the recording stores and replays. The loop fills it (app/keyboard.h:
// sampling the platform's key query, or playback); everything else only reads it.
#pragma once
#include <array>
#include <cstdint>
#include <unordered_map>

// Bit 0: down now. Bit 1: changed in this step.
enum KeyState : uint32_t {
    Up = 0,
    Held = 1,
    Released = 2,
    Pressed = 3,
};

// Windows virtual-key codes; recordings store these numbers on every platform.
namespace Key {
inline constexpr int32_t W = 87, A = 65, S = 83, D = 68;
inline constexpr int32_t ArrowUp = 38, ArrowLeft = 37, ArrowDown = 40, ArrowRight = 39;
inline constexpr int32_t X = 88, Z = 90, Space = 32, Enter = 13, Escape = 27;
} // namespace Key

// The 13 sampled keys, in sampling order.
inline constexpr std::array<int32_t, 13> gameKeys = {
    Key::W, Key::A, Key::S, Key::D, Key::ArrowUp, Key::ArrowLeft, Key::ArrowDown,
    Key::ArrowRight, Key::X, Key::Z, Key::Space, Key::Enter, Key::Escape};

// Key code to state; entries are created on first sampling or asking and removed only all at
// once, when playback ends.
extern std::unordered_map<int32_t, uint32_t> keyStates;

// The stored state of the key; a missing entry is created holding `defaultState` first.
uint32_t getKeyState(int32_t key, uint32_t defaultState = Up);

// The stored state without creating an entry; a missing entry counts as Up.
uint32_t peekKeyState(int32_t key);

// Ends the one-step life of Pressed and Released: every state becomes its bit 0.
void ageKeyStates();

// The controls, as the readers combine two keys by OR.
int horizontalInput();      // +1 right (D or Right), -1 left (A or Left), 0 both or none
int verticalInput();        // +1 up (W or Up), -1 down (S or Down)
bool attackPressed();       // X or Space reads as a press (OR == 3)
bool equipPressed();        // Z or Enter reads as a press (OR == 3)
