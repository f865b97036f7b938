// One autopilot game: the plan, the hands and the world step in turn, and the book kept of
// what happened (waves, kills by swing, the throws of each pineapple and their hits).
#include "autopilot_game.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <sstream>
#include <unordered_map>

#include "base/timing.h"
#include "headless_game.h"
#include "planner.h"
#include "world/arena.h"
#include "world/scenery.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/world_registry.h"
#include "world/world_stats.h"
#include "world/world_step.h"

namespace {

// Plays one game from a list of seeds and judges how it went. Each pass of the loop in playTry
// reads the world, lets the planner and hands choose keys, applies them and runs one game step.
// What happened is then inferred from the change in worldStats and from which projectiles
// vanished, so both must be captured before the step. The world, its counters and frameDelta are
// globals shared with the game code. The resulting TryOutcome is checked by unmetGoals, worded by
// describe, and turned into one line of text and back by encodeOutcome and decodeOutcome.
const char* const program = "korvantide-autopilot";

uint64_t seedOf(const TryPlan& plan, int stage)
{
    // With no seeds, size() - 1 below would wrap around to a huge index.
    if (plan.stageSeeds.empty()) return 1;
    // Stages past the end of the list reuse the last seed: with {7, 9}, stage 0 plays 7 and stages
    // 1 and 5 both play 9.
    return plan.stageSeeds[std::min<size_t>(size_t(stage), plan.stageSeeds.size() - 1)];
}

// Switches style in the middle of a game without rebuilding the planner or the hands, so the rest
// of their state carries over. The hands hold their own copies of tapHold and reserve, which must
// change together with the planner's style.
void useStyle(Planner& planner, Hands& hands, uint64_t seed)
{
    planner.style = planStyle(seed);
    planner.random = seed ^ 0x5bd1e995ull;
    hands.tapHold = planner.style.tapHold;
    hands.reserve = planner.style.reserve;
}

struct PineappleBook {
    int throws = 0;
    int hits = 0;
    bool usedUp = false;
};

// Marks a projectile whose thrower is unknown; no real index into the books can reach this value.
constexpr size_t noBook = size_t(-1);

// A projectile in flight before a step, and whether that step takes it below its ground.
struct Flight {
    // After the step this may dangle, so it is then only compared as an address and never
    // followed.
    const Object* projectile;
    size_t book;
    bool landsThisStep;
};

// The same arithmetic as the projectile's own step, so the answer is exact.
bool landsNextStep(const Projectile& p)
{
    // Velocity advances before position. With frameDelta 1/64, height 0.125, speed -8 and no
    // acceleration, y becomes exactly 0, which is not yet below a ground of 0.
    const double vy = p.velocity.y + frameDelta * p.acceleration.y;
    const double y = p.position.y + frameDelta * vy;
    return y < p.groundY;
}

} // namespace

// A negative stopAfterStage plays on until death or the step limit. keys may be null; otherwise it
// receives the key changes in step order.
TryOutcome playTry(const TryPlan& styles, int stopAfterStage, const GameLimits& limits, Recording* keys)
{
    TryOutcome out;
    if (!startHeadlessGame(program, limits.scene)) return out;

    double lastArenaX = -1e300;
    forEachOfKind(worldRegistry, TypeId::Arena, [&](Object& arena) {
        ++out.arenasInLevel;
        lastArenaX = std::max(lastArenaX, arena.position.x);
    });
    out.levelHasSign = firstOf<ResortSign>(worldRegistry) != nullptr;
    forEachOfKind(worldRegistry, TypeId::Weapon, [&](Object& weapon) {
        // Any weapon that is not ranged counts as a flamingo here.
        if (isKindOf(weapon.typeId(), TypeId::RangedWeapon)) out.levelHasPineapple = true;
        else out.levelHasFlamingo = true;
    });

    int stage = 0;
    Planner planner = makePlanner(planStyle(seedOf(styles, 0)), seedOf(styles, 0));
    Hands hands;
    useStyle(planner, hands, seedOf(styles, 0));

    std::vector<PineappleBook> books;                     // one per pineapple thrown
    // Books are referred to by index because the vector may move its elements when it grows.
    std::map<const Weapon*, size_t> bookOf;               // pineapples in the world -> their book
    std::unordered_map<const Object*, size_t> owner;      // projectile in flight -> its book
    std::vector<Flight> flights;

    // The limit is inclusive, matching unmetGoals, which still accepts a death in step latestDeath
    // itself.
    for (int64_t step = 0; step <= limits.latestDeath; ++step) {
        const View view = lookAtWorld();
        const Intent intent = plan(planner, view, step);
        const HandsStep keysNow = moveHands(hands, intent, step);
        if (!keysNow.frame.newKeyStates.empty()) {
            applyKeyChanges(keysNow.frame);
            if (keys) keys->push_back(keysNow.frame);
        }

        // Before the step: what is held, what flies.
        const Player* player = firstOf<Player>(worldRegistry);
        // The step may destroy this weapon, so its kind is read now; afterwards the pointer serves
        // only as a key into bookOf.
        const Weapon* heldBefore = player ? player->heldWeapon.get() : nullptr;
        const bool flamingoInHand = heldBefore && heldBefore->typeId() == TypeId::Flamingo;
        const bool pineappleInHand = heldBefore && isKindOf(heldBefore->typeId(), TypeId::RangedWeapon);
        flights.clear();
        forEachOfKind(worldRegistry, TypeId::Projectile, [&](Object& object) {
            auto found = owner.find(&object);
            flights.push_back({&object, found == owner.end() ? noBook : found->second,
                               landsNextStep(static_cast<const Projectile&>(object))});
        });
        // A copy, so that the differences taken below belong to this step alone.
        const WorldStats before = worldStats;

        runGameStep();

        // After it: new projectiles belong to the pineapple in hand; those gone without
        // landing touched a zombie, and the counter says whether they hurt.
        std::vector<const Object*> alive;
        forEachOfKind(worldRegistry, TypeId::Projectile, [&](Object& object) {
            alive.push_back(&object);
            if (!owner.count(&object) && pineappleInHand) {
                // books.size() is the index the new book is about to get: with two books present,
                // a third pineapple gets 2, and emplace_back then creates that entry.
                auto [book, isNew] = bookOf.try_emplace(heldBefore, books.size());
                if (isNew) books.emplace_back();
                owner[&object] = book->second;
                ++books[book->second].throws;
            }
        });
        int touched = 0;
        size_t touchedBy = noBook;
        bool oneOwner = true;
        for (const Flight& f : flights) {
            if (std::find(alive.begin(), alive.end(), f.projectile) != alive.end()) continue;
            // The address may be reused by a later projectile, which would otherwise inherit this
            // book.
            owner.erase(f.projectile);
            if (f.landsThisStep) continue;
            // When projectiles of different books vanish in one step, the counter cannot tell
            // whose hit hurt, so nobody is credited.
            if (touched > 0 && touchedBy != f.book) oneOwner = false;
            touchedBy = f.book;
            ++touched;
        }
        const int64_t hurt = worldStats.projectilesHit - before.projectilesHit;
        // Vanishing alone is no hit: if two projectiles of one book touch zombies and the counter
        // rises by 1, the book gains 1.
        if (hurt > 0 && oneOwner && touchedBy != noBook) books[touchedBy].hits += int(hurt);
        const int64_t killed = worldStats.zombiesKilled - before.zombiesKilled;
        // A kill is credited to the swing only if no projectile touched anything in this step,
        // since the projectile might have made it.
        if (killed > 0 && flamingoInHand && keysNow.attacked && touched == 0) out.flamingoKills += int(killed);
        if (worldStats.weaponsBroken > before.weaponsBroken && pineappleInHand) {
            // Used up and gone: its address may be given to another object from now on.
            auto book = bookOf.find(heldBefore);
            if (book != bookOf.end()) {
                books[book->second].usedUp = true;
                bookOf.erase(book);
            }
        }

        out.stepsRun = step + 1;
        // Advances at most one stage per step; if two arenas finish together, the second is taken
        // up in the next step.
        if (worldStats.arenasFinished > stage) {
            if (stage < maxStages) out.stageEnd[stage] = step;
            ++stage;
            // Leaves before the death check, so a death in this same step is not recorded.
            if (stopAfterStage >= 0 && stage > stopAfterStage) break;
            useStyle(planner, hands, seedOf(styles, stage));
        }
        if (playerHasDied(worldRegistry)) {
            out.died = true;
            out.deathStep = step;
            break;
        }
    }

    if (const Player* player = firstOf<Player>(worldRegistry)) out.health = player->health;
    const WorldStats& s = worldStats;
    out.arenasActivated = int(s.arenasActivated);
    out.arenasFinished = int(s.arenasFinished);
    out.playerHits = int(s.playerHits);
    out.zombiesKilled = int(s.zombiesKilled);
    int running = 0;
    bool lastRunning = false;
    out.scriptedWavesBeaten = true;
    forEachOfKind(worldRegistry, TypeId::Arena, [&](Object& object) {
        const auto& arena = static_cast<const Arena&>(object);
        // An arena of variant 4 or above that is still in the registry counts as unbeaten, active
        // or not.
        if (arena.enemyVariant >= 4) out.scriptedWavesBeaten = false;
        if (!arena.active) return;
        ++running;
        // Exact comparison works because lastArenaX was copied from an arena's own position,
        // provided arenas stay where they are.
        lastRunning = arena.position.x == lastArenaX;
    });
    out.diedInLastArena = out.died && running == 1 && lastRunning;
    if (const ResortSign* sign = firstOf<ResortSign>(worldRegistry)) out.signTipped = sign->tilt != sign->tiltFrom;
    for (const PineappleBook& book : books) {
        // Reports a single pineapple, not a sum: most throws first, then most hits. 5 throws with
        // 1 hit beat 4 with 4, and a full tie keeps the earlier book.
        const bool better = book.throws > out.pineappleThrows ||
                            (book.throws == out.pineappleThrows && book.hits > out.pineappleHits);
        if (better) {
            out.pineappleThrows = book.throws;
            out.pineappleHits = book.hits;
            out.pineappleUsedUp = book.usedUp;
        }
    }
    return out;
}

// An empty result means success. Goals for a sign, flamingo or pineapple are skipped when the
// level has none; goalsLeftOut names those.
std::vector<std::string> unmetGoals(const TryOutcome& o, const GameLimits& limits)
{
    std::vector<std::string> unmet;
    if (!o.died) unmet.push_back("the player did not die");
    else if (o.deathStep < limits.earliestDeath || o.deathStep > limits.latestDeath)
        unmet.push_back("death in step " + std::to_string(o.deathStep) + ", outside " +
                        std::to_string(limits.earliestDeath) + " to " + std::to_string(limits.latestDeath));
    if (o.levelHasSign && !o.signTipped) unmet.push_back("no sign tipped over");
    if (o.arenasInLevel == 0) unmet.push_back("the level has no arena");
    if (o.arenasActivated < o.arenasInLevel) unmet.push_back("not every arena was activated");
    // The player is meant to die in the last wave, so a level with 4 arenas needs exactly 3
    // finished.
    if (o.arenasFinished != o.arenasInLevel - 1) unmet.push_back("not all but the last wave were beaten");
    if (!o.diedInLastArena) unmet.push_back("the player did not die in the last wave");
    if (!o.scriptedWavesBeaten) unmet.push_back("a scripted wave was not beaten");
    if (o.levelHasFlamingo && o.flamingoKills < limits.minFlamingoKills) unmet.push_back("too few kills with the flamingo");
    if (o.playerHits < 1) unmet.push_back("the player was never hit");
    if (!o.levelHasPineapple) return unmet;
    // Hits are judged only once the throwing goal is met, so one failure is not reported twice.
    if (!o.pineappleUsedUp || o.pineappleThrows < limits.pineappleThrows)
        unmet.push_back("no pineapple was thrown until used up");
    else if (o.pineappleHits < limits.minPineappleHits)
        unmet.push_back("the pineapple hit only " + std::to_string(o.pineappleHits) + " times");
    return unmet;
}

std::vector<std::string> goalsLeftOut(const TryOutcome& o)
{
    std::vector<std::string> out;
    if (!o.levelHasSign) out.push_back("the level has no sign to tip over");
    if (!o.levelHasFlamingo) out.push_back("the level has no flamingo to kill zombies with");
    if (!o.levelHasPineapple) out.push_back("the level has no pineapple to throw");
    return out;
}

std::string describe(const TryOutcome& o)
{
    char text[200];
    // Text beyond 199 characters would be cut off, not overflow the buffer.
    std::snprintf(text, sizeof text,
                  "waves %d/%d, health %d, %s %" PRId64 ", flamingo kills %d, pineapple %d throws %d hits%s",
                  o.arenasFinished, o.arenasInLevel, o.health, o.died ? "died at step" : "steps",
                  o.died ? o.deathStep : o.stepsRun, o.flamingoKills, o.pineappleThrows, o.pineappleHits,
                  o.pineappleUsedUp ? " (used up)" : "");
    return text;
}

// The fields have no names, so their order must match decodeOutcome exactly; flags are written as
// 0 or 1.
std::string encodeOutcome(const TryOutcome& o)
{
    std::ostringstream text;
    text << o.died << ' ' << o.stepsRun << ' ' << o.deathStep << ' ' << o.health << ' ' << o.arenasInLevel << ' '
         << o.levelHasSign << ' ' << o.levelHasFlamingo << ' ' << o.levelHasPineapple << ' '
         << o.arenasActivated << ' ' << o.arenasFinished << ' ' << o.diedInLastArena << ' ' << o.scriptedWavesBeaten
         << ' ' << o.signTipped << ' ' << o.flamingoKills << ' ' << o.playerHits << ' ' << o.zombiesKilled << ' '
         << o.pineappleThrows << ' ' << o.pineappleHits << ' ' << o.pineappleUsedUp;
    for (int64_t end : o.stageEnd) text << ' ' << end;
    return text.str();
}

// On false, o may be partly overwritten and should not be used.
bool decodeOutcome(const std::string& text, TryOutcome& o)
{
    std::istringstream in(text);
    in >> o.died >> o.stepsRun >> o.deathStep >> o.health >> o.arenasInLevel >> o.levelHasSign >>
        o.levelHasFlamingo >> o.levelHasPineapple >> o.arenasActivated >>
        o.arenasFinished >> o.diedInLastArena >> o.scriptedWavesBeaten >> o.signTipped >> o.flamingoKills >>
        o.playerHits >> o.zombiesKilled >> o.pineappleThrows >> o.pineappleHits >> o.pineappleUsedUp;
    for (int64_t& end : o.stageEnd) in >> end;
    // Reaching the end of the text while reading the last number does not count as failure; a
    // missing or malformed field does. Extra text after the last field goes unnoticed.
    return bool(in);
}
