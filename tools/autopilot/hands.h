// The autopilot's hands: they turn what the plan wants in a step (a way to walk, a swing or
// throw, a pick-up or drop) into key presses and releases that a person could make. Every key
// stays down at least `minHold` steps, rests at least `minRest` steps before it is pressed
// again, and no more than `maxChanges` presses and releases of all keys together fall into any
// `window` steps (one second). What cannot be done in a step waits for a later one.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "app/recording.h"

struct KeyRules {
    int minHold = 6;
    int minRest = 8;
    int maxChanges = 6;
    int window = 60;
};

// What the plan wants in one step: a direction on each axis (-1, 0, +1; x to the right, y up
// the beach), and whether to swing or throw and whether to pick up or drop, now.
struct Intent {
    int moveX = 0;
    int moveY = 0;
    bool attack = false;
    bool equip = false;
};

// The keys the hands use, each role with two keys (as the game reads either).
enum HandKey : int { RightD, RightArrow, LeftA, LeftArrow, UpW, UpArrow, DownS, DownArrow, AttackX, AttackSpace,
                     EquipZ, EquipEnter, handKeyCount };

struct KeyTrack {
    bool down = false;
    int64_t pressedAt = -1'000'000;
    int64_t releasedAt = -1'000'000;
    int64_t releaseDue = 0;  // for a tap: the step from which it is let go
};

struct Hands {
    KeyRules rules;
    int tapHold = 7;         // steps a swing or pick-up key stays down
    int reserve = 2;         // changes in the window that walking leaves for a swing
    std::array<KeyTrack, handKeyCount> keys{};
    std::deque<int64_t> changes;  // steps of the changes made in the last window
};

// What the hands did in a step.
struct HandsStep {
    RecordedFrame frame;       // the key changes, for the recording and the game
    bool attacked = false;     // a swing or throw key went down
    bool equipped = false;     // a pick-up key went down
};

// The key changes of step `step` for `intent`, in the order the keyboard is sampled.
HandsStep moveHands(Hands& hands, const Intent& intent, int64_t step);

// The Windows key code of a hand key.
int32_t keyCode(HandKey key);

// Every place where a recording breaks the rules, one line each ("" when it keeps them all).
// A key still down at the end is fine.
std::vector<std::string> keyRuleProblems(const Recording& frames, const KeyRules& rules = {});
