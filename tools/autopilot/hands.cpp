// The hands: tap and walking keys under a person's limits, and the check of a recording's keys.
#include "hands.h"

#include <algorithm>
#include <map>

#include "base/keys.h"

namespace {

constexpr std::array<int32_t, handKeyCount> codes = {Key::D, Key::ArrowRight, Key::A, Key::ArrowLeft, Key::W,
                                                     Key::ArrowUp, Key::S, Key::ArrowDown, Key::X, Key::Space,
                                                     Key::Z, Key::Enter};

struct StepState {
    Hands& hands;
    int64_t step;
    int budget;  // changes still allowed in this step
    std::array<int, handKeyCount> change{};  // +1 pressed, -1 released in this step

    bool canPress(HandKey key) const
    {
        const KeyTrack& k = hands.keys[key];
        return !k.down && change[key] == 0 && step - k.releasedAt >= hands.rules.minRest;
    }
    bool canRelease(HandKey key) const
    {
        const KeyTrack& k = hands.keys[key];
        return k.down && change[key] == 0 && step - k.pressedAt >= hands.rules.minHold;
    }
    void press(HandKey key)
    {
        KeyTrack& k = hands.keys[key];
        k.down = true;
        k.pressedAt = step;
        change[key] = +1;
        --budget;
    }
    void release(HandKey key)
    {
        KeyTrack& k = hands.keys[key];
        k.down = false;
        k.releasedAt = step;
        change[key] = -1;
        --budget;
    }
};

// Presses the first of the pair that is free; false when neither may go down now.
bool pressEither(StepState& s, HandKey a, HandKey b)
{
    for (HandKey key : {a, b}) {
        if (s.canPress(key)) {
            s.press(key);
            return true;
        }
    }
    return false;
}

// A swing or pick-up key goes down only while its partner is up: the game reads the pair by OR,
// and a release of one key while the other is held would read as a press of the pair.
bool tap(StepState& s, HandKey a, HandKey b)
{
    if (s.hands.keys[a].down || s.hands.keys[b].down) return false;
    return pressEither(s, a, b);
}

// Brings one axis towards `want`: keys of the other direction (or of both, for 0) are let go,
// and one key of the wanted direction goes down unless one is down already.
void steerAxis(StepState& s, int want, HandKey plusA, HandKey plusB, HandKey minusA, HandKey minusB, int keep)
{
    const bool plusDown = s.hands.keys[plusA].down || s.hands.keys[plusB].down;
    const bool minusDown = s.hands.keys[minusA].down || s.hands.keys[minusB].down;
    for (HandKey key : {plusA, plusB, minusA, minusB}) {
        const bool isPlus = key == plusA || key == plusB;
        const bool wanted = (want > 0 && isPlus) || (want < 0 && !isPlus);
        if (s.hands.keys[key].down && !wanted && s.budget > keep && s.canRelease(key)) s.release(key);
    }
    if (want > 0 && !plusDown && s.budget > keep) pressEither(s, plusA, plusB);
    if (want < 0 && !minusDown && s.budget > keep) pressEither(s, minusA, minusB);
}

} // namespace

int32_t keyCode(HandKey key) { return codes[key]; }

HandsStep moveHands(Hands& hands, const Intent& intent, int64_t step)
{
    while (!hands.changes.empty() && hands.changes.front() <= step - hands.rules.window) hands.changes.pop_front();
    StepState s{hands, step, hands.rules.maxChanges - int(hands.changes.size())};
    HandsStep done;

    // A swing or a pick-up first: they count only in the step they go down.
    if (intent.attack && s.budget > 0) done.attacked = tap(s, AttackX, AttackSpace);
    if (intent.equip && s.budget > 0) done.equipped = tap(s, EquipZ, EquipEnter);
    for (HandKey key : {AttackX, AttackSpace, EquipZ, EquipEnter}) {
        if (s.change[key] > 0) hands.keys[key].releaseDue = step + std::max(hands.tapHold, hands.rules.minHold);
    }
    // Tap keys go up when due, so they are free for the next tap.
    for (HandKey key : {AttackX, AttackSpace, EquipZ, EquipEnter}) {
        if (s.budget > 0 && s.canRelease(key) && step >= hands.keys[key].releaseDue) s.release(key);
    }
    // Walking keeps a few changes back for the next swing.
    steerAxis(s, intent.moveX, RightD, RightArrow, LeftA, LeftArrow, hands.reserve);
    steerAxis(s, intent.moveY, UpW, UpArrow, DownS, DownArrow, hands.reserve);

    done.frame.frame = uint64_t(step);
    // In the keyboard's sampling order, as the recorder notes them.
    for (int32_t code : gameKeys) {
        for (int key = 0; key < handKeyCount; ++key) {
            if (codes[key] != code || s.change[key] == 0) continue;
            done.frame.set(code, s.change[key] > 0 ? uint32_t(Pressed) : uint32_t(Released));
            hands.changes.push_back(step);
        }
    }
    return done;
}

std::vector<std::string> keyRuleProblems(const Recording& frames, const KeyRules& rules)
{
    std::vector<std::string> problems;
    struct Seen {
        bool down = false;
        int64_t pressedAt = 0;
        int64_t releasedAt = -1'000'000;
    };
    std::map<int32_t, Seen> keys;
    std::deque<int64_t> changes;
    auto say = [&](int64_t frame, int32_t key, const std::string& what) {
        problems.push_back("frame " + std::to_string(frame) + ", key " + std::to_string(key) + ": " + what);
    };
    for (const RecordedFrame& frame : frames) {
        const int64_t at = int64_t(frame.frame);
        for (const auto& [key, state] : frame.newKeyStates) {
            Seen& seen = keys[key];
            if (state == Pressed) {
                if (seen.down) say(at, key, "pressed while down");
                else if (at - seen.releasedAt < rules.minRest)
                    say(at, key, "pressed " + std::to_string(at - seen.releasedAt) + " steps after its release");
                seen.down = true;
                seen.pressedAt = at;
            } else if (state == Released) {
                if (!seen.down) say(at, key, "released while up");
                else if (at - seen.pressedAt < rules.minHold)
                    say(at, key, "released after " + std::to_string(at - seen.pressedAt) + " steps");
                seen.down = false;
                seen.releasedAt = at;
            } else {
                say(at, key, "state " + std::to_string(state) + " is neither a press nor a release");
            }
            changes.push_back(at);
        }
        while (!changes.empty() && changes.front() <= at - rules.window) changes.pop_front();
        if (int(changes.size()) > rules.maxChanges)
            problems.push_back("frame " + std::to_string(at) + ": " + std::to_string(changes.size()) +
                               " key changes within " + std::to_string(rules.window) + " steps");
    }
    return problems;
}
