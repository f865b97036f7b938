// The sounds the world asks for: whole world steps over a small level, and in each step the
// effects requested of the mixer, checked against what happened (and what did not).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/effects.h"
#include "base/keys.h"
#include "base/random.h"
#include "base/timing.h"
#include "data/content_tables.h"
#include "data/json5_reader.h"
#include "test_world_images.h"
#include "world/arena.h"
#include "world/scenery.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/world_registry.h"
#include "world/world_step.h"
#include "world/zombies.h"

namespace {

// Runs stepWorld over small levels and notes in which step each sound effect is requested. A case
// gives a set-up function, key presses by step, a number of steps and the expected effects. For
// each step the loop sets the keys, empties effectMixer.requested, steps the world, reads the mask
// bit by bit and ages the keys. The world, keys, recipes, mixer and frame time are globals, so the
// fixture is torn down and set up again between cases.
constexpr const char* effectNames[soundEffectCount] = {
    "Swing",      "SwingHit",     "PineappleThrown", "PineappleLands", "PineappleHits",
    "ZombieGroan", "ZombieHurt",  "ZombieFalls",     "PlayerHurt",     "WeaponPickedUp",
    "WeaponDropped", "WeaponBreaks", "SignTips",     "StoryTick"};

using Heard = std::pair<int, SoundEffect>;  // the step (from 1) and the effect asked for in it

// Sorts its own copy by step and then by effect, so the order of requests within one step does not
// matter. Both the heard and the expected list pass through here, and a mismatch prints as
// readable text such as "1:Swing 1:SwingHit".
std::string describe(std::vector<Heard> heard)
{
    std::sort(heard.begin(), heard.end());
    std::string text;
    // The effect's number is the index into effectNames, so that table has to keep the order of
    // the enum.
    for (const Heard& h : heard) text += std::to_string(h.first) + ":" + effectNames[size_t(h.second)] + " ";
    return text.empty() ? "(nothing)" : text;
}

// A player at the origin facing right, body 1 x 2, so its box is (-0.5, 0)-(0.5, 2). Holding
// a flamingo (0.5 x 1.2) at rest, its swing acts at about (1.22, 1.75).
class WorldEffects : public ::testing::Test {
public:  // the cases' set-up functions use the helpers
    // Has to be filled before SetUp creates the player, because objects take their sprites and
    // proportions from the image table when they are made: 100 by 200 pixels gives the body of 1 x
    // 2.
    TestImages images{{"playerUnarmed", 100, 200}, {"player", 100, 200}, {"flamingo", 50, 120},
                      {"pineapple", 40, 80}};
    Player* player = nullptr;
    double savedDelta = 0.0;

    void SetUp() override
    {
        clearWorld(worldRegistry);
        keyStates.clear();
        savedDelta = frameDelta;
        frameDelta = 1.0 / 60.0;
        aspectRatio = 16.0 / 9.0;
        randomState = 0;
        recipeTable.clear();
        // The recipe an arena needs to make its zombie. One case below empties the table to make
        // that fail.
        recipeTable["zombie"] = parseJsonText("{_type: \"Zombie\"}");
        effectMixer = EffectMixer{};
        player = add<Player>({0.0, 0.0});
        commitPending(worldRegistry);
    }

    void TearDown() override
    {
        // Both queues are emptied before the world, since pendingDelete holds plain pointers to
        // objects that clearWorld is about to destroy.
        worldRegistry.pendingDelete.clear();
        worldRegistry.pendingAdd.clear();
        clearWorld(worldRegistry);
        keyStates.clear();
        recipeTable.clear();
        frameDelta = savedDelta;
        effectMixer = EffectMixer{};
    }

    // Queues the object without committing it. The caller gets a borrowed pointer and can go on
    // changing fields until the test loop commits.
    template <class T>
    T* add(Vec2 position)
    {
        auto object = std::make_unique<T>();
        object->position = position;
        return static_cast<T*>(queueAdd(worldRegistry, std::move(object)));
    }

    // The size is set by hand because no zombie image is in the table, and a zombie without one
    // would be 2 x 2. A health of 0 makes a zombie that stands until the next hit fells it.
    Zombie* zombieAt(double x, int32_t health)
    {
        Zombie* zombie = add<Zombie>({x, 0.0});
        zombie->size = {1.0, 2.0};
        zombie->pivot = {0.5, 0.0};
        zombie->health = health;
        return zombie;
    }

    // Centred on its position, with the ground at 0. From a height of 0.01 at speed -1, one step
    // brings it to about -0.0094, below the ground, so it lands in step 1.
    Projectile* projectileAt(Vec2 position, Vec2 velocity)
    {
        Projectile* p = add<Projectile>(position);
        p->size = {0.4, 0.8};
        p->pivot = {0.5, 0.5};
        p->velocity = velocity;
        p->groundY = 0.0;
        p->damage = 1;
        return p;
    }
};

} // namespace

TEST_F(WorldEffects, EachEventAsksForItsSoundInItsStep)
{
    using E = SoundEffect;
    struct Case {
        const char* name;
        std::function<void(WorldEffects&)> setUp;
        std::vector<std::pair<int, int32_t>> presses;  // (step, key) pressed in that step
        int steps;
        std::vector<Heard> expected;
    };
    // Several cases run longer than their last expected effect, to show that nothing is asked for
    // again afterwards.
    const std::vector<Case> cases = {
        {"a swing at nobody, and a press during its cooldown",
         [](WorldEffects& w) { w.player->heldWeapon = std::make_unique<Flamingo>(); },
         {{1, Key::X}, {2, Key::X}}, 3, {{1, E::Swing}}},
        {"one swing hurts one zombie and fells another: one hit",
         [](WorldEffects& w) {
             w.player->heldWeapon = std::make_unique<Flamingo>();
             // The box spans 1 to 2 across and 0 to 2 up, which contains the swing's point at
             // about (1.22, 1.75).
             w.zombieAt(1.5, 5);
             w.zombieAt(1.5, 0);
         },
         {{1, Key::X}}, 1, {{1, E::Swing}, {1, E::SwingHit}, {1, E::ZombieHurt}, {1, E::ZombieFalls}}},
        {"a swing at a zombie still invulnerable connects but takes nothing",
         [](WorldEffects& w) {
             w.player->heldWeapon = std::make_unique<Flamingo>();
             w.zombieAt(1.5, 5)->invulnerableTimer.start();
         },
         {{1, Key::X}}, 1, {{1, E::Swing}, {1, E::SwingHit}}},
        {"the last throw of a pineapple: thrown and broken, no swing",
         [](WorldEffects& w) {
             w.player->heldWeapon = std::make_unique<Pineapple>();
             w.player->heldWeapon->durability = 1;
         },
         {{1, Key::X}}, 1, {{1, E::PineappleThrown}, {1, E::WeaponBreaks}}},
        {"a pineapple comes down below the thrower's feet, once",
         [](WorldEffects& w) { w.projectileAt({5.0, 0.01}, {0.0, -1.0}); }, {}, 3, {{1, E::PineappleLands}}},
        {"a pineapple fells a zombie: no cry of hurt as well",
         [](WorldEffects& w) {
             w.zombieAt(5.0, 0);
             w.projectileAt({5.0, 1.0}, {0.0, 0.0});
         },
         {}, 2, {{1, E::PineappleHits}, {1, E::ZombieFalls}}},
        {"a bite lands on the player",
         [](WorldEffects& w) { w.zombieAt(0.95, 5)->attackPrimed = true; }, {}, 1, {{1, E::PlayerHurt}}},
        {"a bite on an invulnerable player is silent",
         [](WorldEffects& w) {
             // The zombie's box starts at 0.45 and the player's ends at 0.5, so they overlap.
             // Apart from the running timer this is the set-up of the case before, which makes the
             // timer the reason for the silence.
             w.zombieAt(0.95, 5)->attackPrimed = true;
             w.player->invulnerableTimer.start();
         },
         {}, 1, {}},
        {"a weapon picked up and dropped again",
         [](WorldEffects& w) { w.add<Flamingo>({0.2, 1.0}); },
         {{1, Key::Z}, {3, Key::Z}}, 4, {{1, E::WeaponPickedUp}, {3, E::WeaponDropped}}},
        {"an arena passed groans as it sends its zombie, in the step after",
         [](WorldEffects& w) { w.add<Arena>({-1.0, 0.0})->spawnsRemaining = 1; }, {}, 3, {{2, E::ZombieGroan}}},
        {"an arena whose zombie cannot be made stays silent",
         [](WorldEffects& w) {
             // Set-up functions run after SetUp, so this removes the recipe that was just put in.
             recipeTable.clear();
             w.add<Arena>({-1.0, 0.0})->spawnsRemaining = 1;
         },
         {}, 3, {}},
        // Steps of 0.25 s end exactly on the tip's start at step 2, where the sign has not yet
        // moved; it leans from step 3 on.
        {"the sign tips once, in the first step it leans",
         [](WorldEffects& w) {
             // A quarter second is exact in binary, so two steps add up to exactly 0.5. The next
             // SetUp puts the frame time back to 1/60.
             frameDelta = 0.25;
             ResortSign* sign = w.add<ResortSign>({3.0, 0.0});
             sign->tipStart = 0.5;
             sign->tipEnd = 1.0;
         },
         {}, 6, {{3, E::SignTips}}},
    };

    for (const Case& c : cases) {
        // TearDown comes first so that the saved frame time is restored before SetUp saves it
        // again. Otherwise a later SetUp would save a test value as the original.
        TearDown();
        SetUp();
        c.setUp(*this);
        // What the set-up function added is still queued. Committing it here lets it take part
        // from step 1.
        commitPending(worldRegistry);
        std::vector<Heard> heard;
        for (int step = 1; step <= c.steps; ++step) {
            for (const auto& [at, key] : c.presses)
                if (at == step) keyStates[key] = Pressed;
            // Emptied before the step, so that the bits read afterwards belong to this step alone.
            // An effect has one bit, so repeated requests within a step show up once.
            effectMixer.requested = 0;
            stepWorld(worldRegistry);
            for (size_t e = 0; e < soundEffectCount; ++e)
                if (effectMixer.requested & (1u << e)) heard.emplace_back(step, SoundEffect(e));
            // Runs after the step, so that a key set to Pressed counts as newly pressed in its own
            // step and not in the following ones.
            ageKeyStates();
        }
        EXPECT_EQ(describe(heard), describe(c.expected)) << c.name;
    }
}
