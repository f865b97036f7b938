// The plans: weapons first, then the walk along the beach and the fights on the way.
#include "planner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double step = 1.0 / 60.0;
constexpr double gravity = -9.81;
// Where the beach lets the player walk, and how close to the view's edges during a wave (a
// player learns these by bumping into them).
constexpr double stripBottom = -1.5;
constexpr double stripTop = 1.5;
// Where it likes to fight and walk: on the sand, out of the surf and off the lower edge, below
// which the view would show the end of the beach.
constexpr double sandBottom = -1.15;
constexpr double sandTop = 0.9;
constexpr double waveMarginLeft = 3.0;
constexpr double waveMarginRight = 3.5;
// A pineapple is good for five throws, as a player soon learns.
constexpr int throwsPerPineapple = 5;
// Walking stops this far before a goal, as the walk glides on for a moment.
constexpr double glide = 1.0 / 8.0;

uint64_t nextNumber(uint64_t& state)
{
    // splitmix64: the planner's own, so it never moves the game's random state.
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double unit(uint64_t& state) { return double(nextNumber(state) >> 11) * 0x1p-53; }

int towards(double delta, double deadZone) { return delta > deadZone ? 1 : (delta < -deadZone ? -1 : 0); }

bool overlapsStrictly(const Rect& a, const Rect& b)
{
    return a.maxX > b.minX && b.maxX > a.minX && a.maxY > b.minY && b.maxY > a.minY;
}

Rect shifted(Rect r, Vec2 by) { return {r.minX + by.x, r.minY + by.y, r.maxX + by.x, r.maxY + by.y}; }

// Distance from a point to a box, 0 inside it.
double distanceToBox(Vec2 p, const Rect& b)
{
    const double dx = std::max({b.minX - p.x, 0.0, p.x - b.maxX});
    const double dy = std::max({b.minY - p.y, 0.0, p.y - b.maxY});
    return std::sqrt(dx * dx + dy * dy);
}

// Where the player's feet will be after the next step if nothing is pressed.
Vec2 nextFeet(const View& view) { return view.position + step * view.velocity; }

bool facingLeftNext(const View& view)
{
    if (view.velocity.x > 0.0) return false;
    if (view.velocity.x < 0.0) return true;
    return view.facingLeft;
}

Vec2 tipAt(Vec2 feet, const Vec2& restTip, bool facingLeft)
{
    return {feet.x + (facingLeft ? -restTip.x : restTip.x), feet.y + restTip.y};
}

// Where a zombie will stand `steps` steps on, walking on as now but never through the player.
Vec2 zombieLater(const SeenZombie& zombie, const View& view, double steps)
{
    Vec2 at = zombie.position + (steps * step) * zombie.velocity;
    const double side = zombie.position.x < view.position.x ? -1.0 : 1.0;
    const double closest = 0.5 * (view.body.maxX - view.body.minX) + 0.45 * (zombie.box.maxX - zombie.box.minX);
    if (side < 0.0) at.x = std::min(at.x, view.position.x - closest);
    else at.x = std::max(at.x, view.position.x + closest);
    return at;
}

double walkLimitLeft(const View& view)
{
    return view.screenHeld ? view.screen.minX + waveMarginLeft : -11.0;
}

double walkLimitRight(const View& view)
{
    return view.screenHeld ? view.screen.maxX - waveMarginRight : std::numeric_limits<double>::infinity();
}

// Feet placed so that the body overlaps the weapon's box: centred on it, feet just below its top.
Vec2 pickUpSpot(const SeenWeapon& weapon)
{
    return {weapon.position.x, std::clamp(weapon.box.maxY - 0.45, stripBottom, stripTop)};
}

// Weapons lie still on the sand, so a weapon seen again at the same place is the same one.
bool samePlace(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }

bool isWorn(const Planner& planner, const SeenWeapon& weapon)
{
    for (const RememberedPineapple& p : planner.worn) {
        if (samePlace(p.position, weapon.position)) return throwsPerPineapple - p.throwsUsed <= planner.style.wornThrows;
    }
    return false;
}

bool wasThere(const std::vector<SeenWeapon>& weapons, const SeenWeapon& weapon)
{
    for (const SeenWeapon& w : weapons)
        if (w.kind == weapon.kind && samePlace(w.position, weapon.position)) return true;
    return false;
}

// The throws used of the pineapple just picked up (the one gone from the sand), forgetting it.
int takeWornThrows(Planner& planner, const View& view)
{
    for (const SeenWeapon& gone : planner.lastWeapons) {
        if (gone.kind != WeaponKind::Pineapple || wasThere(view.weapons, gone)) continue;
        for (size_t i = 0; i < planner.worn.size(); ++i) {
            if (!samePlace(planner.worn[i].position, gone.position)) continue;
            const int used = planner.worn[i].throwsUsed;
            planner.worn.erase(planner.worn.begin() + std::ptrdiff_t(i));
            return used;
        }
    }
    return 0;
}

// Keeps the count of throws with the pineapple in hand and remembers worn ones put down.
void followWeapons(Planner& planner, const View& view)
{
    // A projectile that was not there a step ago left the hand.
    std::vector<const void*> flying;
    for (const SeenProjectile& p : view.projectiles) {
        flying.push_back(p.identity);
        const bool isNew = std::find(planner.lastProjectiles.begin(), planner.lastProjectiles.end(), p.identity) ==
                           planner.lastProjectiles.end();
        if (isNew && planner.lastHeld == WeaponKind::Pineapple) ++planner.throwsUsed;
    }
    if (view.held != planner.lastHeld) {
        if (planner.lastHeld == WeaponKind::Pineapple && planner.throwsUsed > 0) {
            // Put down rather than used up: the new pineapple on the sand is the worn one.
            for (const SeenWeapon& w : view.weapons)
                if (w.kind == WeaponKind::Pineapple && !wasThere(planner.lastWeapons, w))
                    planner.worn.push_back({w.position, planner.throwsUsed});
        }
        planner.throwsUsed = view.held == WeaponKind::Pineapple ? takeWornThrows(planner, view) : 0;
        planner.fetchingPineapple = false;
    }
    planner.lastHeld = view.held;
    planner.lastWeapons = view.weapons;
    planner.lastProjectiles = std::move(flying);
    if (view.held != WeaponKind::None && view.weaponReady) {
        planner.restTip = view.weaponPoint - view.position;
        if (view.facingLeft) planner.restTip.x = -planner.restTip.x;
        planner.knowsRestTip = true;
    }
}

// How soon a zombie can bite: its walk to the biting place, in seconds.
double timeToReach(const SeenZombie& zombie, const View& view)
{
    const double dx = std::abs(zombie.position.x - view.position.x);
    const double dy = std::abs(zombie.position.y - view.position.y);
    return (std::max(dx - 1.3, 0.0) + dy) / 1.25;
}

const SeenZombie* firstToArrive(const View& view, double within)
{
    const SeenZombie* best = nullptr;
    double bestTime = 0.0;
    for (const SeenZombie& z : view.zombies) {
        if (std::abs(z.position.x - view.position.x) > within) continue;
        const double t = timeToReach(z, view);
        if (!best || t < bestTime) {
            best = &z;
            bestTime = t;
        }
    }
    return best;
}

void walkTo(Intent& intent, const View& view, Vec2 goal, double deadX = 0.12, double deadY = 0.1)
{
    const Vec2 rest = view.position + glide * view.velocity;
    intent.moveX = towards(goal.x - rest.x, deadX);
    intent.moveY = towards(goal.y - rest.y, deadY);
}

const SeenWeapon* nearestWeapon(const Planner& planner, const View& view, WeaponKind kind, double within)
{
    const SeenWeapon* best = nullptr;
    double bestDistance = within;
    for (const SeenWeapon& w : view.weapons) {
        if (w.kind != kind || isWorn(planner, w)) continue;
        const double d = std::abs(w.position.x - view.position.x) + std::abs(w.position.y - view.position.y);
        if (d < bestDistance) {
            best = &w;
            bestDistance = d;
        }
    }
    return best;
}

// Walks to the weapon and picks it up once the body touches it.
void fetch(Intent& intent, const View& view, const SeenWeapon& weapon)
{
    walkTo(intent, view, pickUpSpot(weapon), 0.2, 0.15);
    Rect body = shifted(view.body, step * view.velocity);
    if (overlapsStrictly(body, weapon.box) && overlapsStrictly(view.body, weapon.box)) intent.equip = true;
}

// The fight with the zombie that comes first: face it, keep it within reach, strike.
void fight(Planner& planner, Intent& intent, const View& view, const SeenZombie& target, int64_t now)
{
    const PlanStyle& style = planner.style;
    const double dx = target.position.x - view.position.x;
    const double side = dx < 0.0 ? -1.0 : 1.0;
    const double distance = std::abs(dx);
    const bool facingTarget = (side < 0.0) == view.facingLeft;
    const bool pineapple = view.held == WeaponKind::Pineapple;

    // Backing off while the hearts run low, unless a bite cannot hurt just now; for a moment
    // only, and never into a corner: then it turns and fights.
    const bool low = view.health <= style.retreatHealth && !(style.braveWhileBlinking && view.blinking);
    const double away = view.position.x - side * 3.0;
    const bool room = away > walkLimitLeft(view) + 0.5 && away < walkLimitRight(view) - 0.5;
    if (!planner.backingOff && low && distance < 3.2 && room && now >= planner.backOffAgain) {
        planner.backingOff = true;
        planner.backOffUntil = now + 60 + int64_t(nextNumber(planner.random) % 60);
    }
    if (planner.backingOff && (distance > 4.5 || !low || !room || now >= planner.backOffUntil)) {
        planner.backingOff = false;
        planner.backOffAgain = now + 180 + int64_t(nextNumber(planner.random) % 120);
    }
    if (planner.backingOff) {
        intent.moveX = towards(away - view.position.x, 0.2);
        if (view.weaponReady && planner.knowsRestTip &&
            (pineapple ? throwWouldHurt(view, planner.restTip) : swingWouldHurt(view, planner.restTip, style.swingMargin)))
            intent.attack = true;
        return;
    }

    // Where to stand: in reach of the zombie with the pineapple's arc or the flamingo's tip.
    // Zombies come to the player's height on their own, so the height changes only when the
    // player stands in the surf or too far below a zombie to reach it (keys are precious in a
    // fight: every change counts against the limit a second).
    double keep = pineapple ? (distance > 2.5 ? 4.6 : 1.3) : 1.75;
    Vec2 goal{target.position.x - side * keep, view.position.y};
    const bool climb = target.position.y - view.position.y > 1.6 || view.position.y > sandTop + 0.3;
    const bool sink = view.position.y < sandBottom;
    if (climb) goal.y = sandTop;
    if (sink) goal.y = sandBottom + 0.2;
    goal.x = std::clamp(goal.x, walkLimitLeft(view), walkLimitRight(view));
    walkTo(intent, view, goal, pineapple ? 0.4 : 0.25, 0.25);
    if (!climb && !sink) intent.moveY = 0;
    // A zombie walking up needs no approach; the tip waits for it.
    if (!pineapple && std::abs(target.velocity.x) > 0.3 && distance < 3.5 && distance > 1.0) intent.moveX = 0;
    if (!facingTarget) intent.moveX = int(side);

    if (view.weaponReady && planner.knowsRestTip) {
        if (pineapple ? throwWouldHurt(view, planner.restTip) : swingWouldHurt(view, planner.restTip, style.swingMargin))
            intent.attack = true;
    }
}

// Whether the projectile of a throw now ends on a zombie that has stopped blinking by then,
// with every zombie's box grown by `grow` on each side.
bool throwHurts(const View& view, const Vec2& restTip, double grow)
{
    const bool left = facingLeftNext(view);
    Vec2 p = tipAt(nextFeet(view), restTip, left);
    Vec2 v = view.throwVelocity;
    if (left) v.x = -v.x;
    const double groundY = nextFeet(view).y;
    const Vec2 half = view.heldSize * 0.5;
    // The projectile enters the world after the throw's step and flies from the next one.
    for (int k = 1; k < 400; ++k) {
        v.y += step * gravity;
        p += step * v;
        if (p.y < groundY) return false;
        const Rect box{p.x - half.x, p.y - half.y, p.x + half.x, p.y + half.y};
        // It ends at the first zombie it touches, hurting those it touches then that have
        // stopped blinking.
        bool touches = false, hurts = false;
        for (const SeenZombie& z : view.zombies) {
            // Zombies move after projectiles within a step.
            Rect zb = shifted(z.box, zombieLater(z, view, double(k)) - z.position);
            zb = {zb.minX - grow, zb.minY - grow, zb.maxX + grow, zb.maxY + grow};
            if (!overlapsStrictly(box, zb)) continue;
            touches = true;
            hurts = hurts || z.blinkLeft < (k + 1) * step;
        }
        if (touches) return hurts;
    }
    return false;
}

} // namespace

PlanStyle planStyle(uint64_t seed)
{
    uint64_t r = seed * 0x2545f4914f6cdd1dull + 17;
    PlanStyle style;
    style.retreatHealth = int(nextNumber(r) % 3);  // 0, 1 or 2
    style.lane = unit(r) * 1.6 - 0.8;
    style.waitX = unit(r) * 3.0 - 2.0;
    style.takesPineapple = unit(r) < 0.6;
    style.wornThrows = int(nextNumber(r) % 3);
    style.strollChance = unit(r) * 0.25;
    style.restAfterWave = unit(r) * 6.0;
    style.tapHold = 6 + int(nextNumber(r) % 5);
    style.reserve = 1 + int(nextNumber(r) % 2);
    style.swingMargin = 0.75 + 0.2 * unit(r);
    style.braveWhileBlinking = unit(r) < 0.7;
    return style;
}

Planner makePlanner(const PlanStyle& style, uint64_t seed)
{
    Planner planner;
    planner.style = style;
    planner.random = seed ^ 0x5bd1e995ull;
    return planner;
}

bool swingWouldHurt(const View& view, const Vec2& restTip, double margin)
{
    const Vec2 tip = tipAt(nextFeet(view), restTip, facingLeftNext(view));
    for (const SeenZombie& z : view.zombies) {
        if (z.blinkLeft > step + 1e-9) continue;
        const Rect box = shifted(z.box, step * z.velocity);
        if (distanceToBox(tip, box) < view.reach * margin) return true;
    }
    return false;
}

bool throwWouldHurt(const View& view, const Vec2& restTip)
{
    // As the zombies' walk is only guessed, the throw must hurt both with their boxes a little
    // smaller (it passes well inside) and a little larger (no blinking zombie is touched first).
    return throwHurts(view, restTip, -0.1) && throwHurts(view, restTip, 0.1);
}

Intent plan(Planner& planner, const View& view, int64_t now)
{
    Intent intent;
    if (!view.hasPlayer) return intent;
    followWeapons(planner, view);
    const PlanStyle& style = planner.style;
    if (planner.sawWave && !view.screenHeld) planner.pauseUntil = now + int64_t(style.restAfterWave * 60.0);
    planner.sawWave = view.screenHeld;

    const SeenZombie* threat = firstToArrive(view, view.screenHeld ? 12.0 : 7.5);
    const double threatDistance = threat ? std::abs(threat->position.x - view.position.x) : 1e9;

    // Without a weapon: the flamingo (or whatever lies nearest when a zombie is close).
    if (view.held == WeaponKind::None) {
        const SeenWeapon* flamingo = nearestWeapon(planner, view, WeaponKind::Flamingo, 30.0);
        const SeenWeapon* pineapple = nearestWeapon(planner, view, WeaponKind::Pineapple, 30.0);
        const SeenWeapon* goal = flamingo ? flamingo : pineapple;
        if (flamingo && pineapple && threatDistance < 3.0) {
            const double df = std::abs(flamingo->position.x - view.position.x);
            const double dp = std::abs(pineapple->position.x - view.position.x);
            if (dp + 2.0 < df) goal = pineapple;
        }
        if (goal) {
            fetch(intent, view, *goal);
            return intent;
        }
    }

    // A worn pineapple is put down for a better weapon within reach: the flamingo, or a
    // pineapple with more throws in it.
    if (view.held == WeaponKind::Pineapple && throwsPerPineapple - planner.throwsUsed <= style.wornThrows) {
        for (const SeenWeapon& w : view.weapons) {
            if (!isWorn(planner, w) && overlapsStrictly(view.body, w.box)) {
                intent.equip = true;
                return intent;
            }
        }
    }

    // During a wave, with no zombie close, the flamingo is swapped for a pineapple lying near.
    if (view.held == WeaponKind::Flamingo && style.takesPineapple && view.screenHeld &&
        (threatDistance > 3.5 || planner.fetchingPineapple)) {
        if (const SeenWeapon* pineapple = nearestWeapon(planner, view, WeaponKind::Pineapple, 9.0)) {
            planner.fetchingPineapple = true;
            fetch(intent, view, *pineapple);
            if (threat && intent.equip == false && threatDistance < 2.0) planner.fetchingPineapple = false;
            return intent;
        }
    }

    if (threat && (threatDistance < 7.5 || view.screenHeld)) {
        fight(planner, intent, view, *threat, now);
        return intent;
    }
    planner.backingOff = false;

    if (view.screenHeld) {
        // A wave is on and no zombie is out yet: wait near the middle.
        const Vec2 wait{std::clamp((view.screen.minX + view.screen.maxX) * 0.5 + style.waitX, walkLimitLeft(view),
                                   walkLimitRight(view)),
                        style.lane * 0.5};
        walkTo(intent, view, wait, 0.4, 0.25);
        return intent;
    }

    // On the way: along the lane to the right, now and then stopping for a moment.
    if (now < planner.pauseUntil) return intent;
    if (unit(planner.random) < style.strollChance * step) {
        planner.pauseUntil = now + 30 + int64_t(nextNumber(planner.random) % 60);
        return intent;
    }
    intent.moveX = 1;
    intent.moveY = towards(style.lane - (view.position.y + glide * view.velocity.y), 0.15);
    return intent;
}
