// The autopilot's plans: from what it sees in a step (view.h) it decides where to walk and
// whether to swing, throw, pick up or drop. It fetches a weapon first, walks along the beach,
// faces the zombie that will reach it first and swings once that zombie is within reach,
// throws a pineapple when its arc meets a zombie, backs off when its hearts run low, and drops
// a worn pineapple for a better weapon. The style of a try (how careful, where it walks, when
// it takes a pineapple) comes from a seed, so different seeds play different games.
#pragma once
#include <cstdint>
#include <vector>

#include "hands.h"
#include "view.h"

struct PlanStyle {
    int retreatHealth = 1;      // at this health or below it backs off from zombies that come close
    double lane = 0.0;          // the height on the beach it walks along
    double waitX = 0.0;         // where it waits during a wave, from the middle of the view
    bool takesPineapple = true; // fetches a pineapple during a wave when no zombie is close
    int wornThrows = 1;         // a pineapple with this many throws left or fewer counts as worn
    double strollChance = 0.0;  // chance per second of stopping for a moment on the way
    double restAfterWave = 0.0; // seconds it gets its breath back when a wave is over
    int tapHold = 7;            // steps a swing or pick-up key stays down
    int reserve = 2;            // key changes walking leaves free for a swing
    double swingMargin = 0.9;   // share of the reach it trusts when swinging
    bool braveWhileBlinking = true;  // fights on while a bite cannot hurt it
};

// A style drawn from `seed`; the same seed gives the same style.
PlanStyle planStyle(uint64_t seed);

struct RememberedPineapple {
    Vec2 position;
    int throwsUsed = 0;
};

struct Planner {
    PlanStyle style;
    uint64_t random = 1;         // the style's own generator for small choices
    int throwsUsed = 0;          // throws made with the pineapple in hand
    std::vector<RememberedPineapple> worn;  // pineapples it put down with throws used
    std::vector<SeenWeapon> lastWeapons;
    WeaponKind lastHeld = WeaponKind::None;
    std::vector<const void*> lastProjectiles;
    Vec2 restTip{1.0, 1.0};      // the weapon's tip from the feet at rest, facing right
    bool knowsRestTip = false;
    int64_t pauseUntil = -1;     // standing still on the way until this step
    bool sawWave = false;        // the view stood still in the last step
    bool backingOff = false;
    int64_t backOffUntil = 0;    // a back-off lasts until this step at most
    int64_t backOffAgain = 0;    // and the next starts no earlier than this one
    bool fetchingPineapple = false;
};

// A planner with the style; `seed` also starts its generator.
Planner makePlanner(const PlanStyle& style, uint64_t seed);

// Decides the step `step` from the view of the world before it.
Intent plan(Planner& planner, const View& view, int64_t step);

// Whether a blow struck now would hurt a zombie: the tip one step on (where the game places
// it when the key goes down) within `margin` of the reach of a zombie that has stopped
// blinking by then.
bool swingWouldHurt(const View& view, const Vec2& restTip, double margin);

// Whether a pineapple thrown now would land on a zombie that has stopped blinking by then; the
// zombies are taken to walk on as they walk now, up to the player.
bool throwWouldHurt(const View& view, const Vec2& restTip);
