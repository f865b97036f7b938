// The simulation-state digest: FNV-1a itself, and that the digest of a world sees every field
// that steers the game (saved or not, references, the held weapon, the random state) while it
// ignores what only drawing touches.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/random.h"
#include "world/arena.h"
#include "world/camera.h"
#include "world/scenery.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/world_digest.h"
#include "world/world_registry.h"
#include "world/zombies.h"

namespace {

TEST(Fnv1a, KnownValues)
{
    Fnv1a empty;
    EXPECT_EQ(empty.value, 0xcbf29ce484222325ull);
    Fnv1a a;
    a.bytes("a", 1);
    EXPECT_EQ(a.value, 0xaf63dc4c8601ec8cull);
    Fnv1a word;
    word.bytes("foobar", 6);
    EXPECT_EQ(word.value, 0x85944171f73967e8ull);
    // Numbers go in as little-endian bytes, whatever the host.
    Fnv1a number, bytes;
    number.i32(0x04030201);
    const unsigned char le[] = {1, 2, 3, 4};
    bytes.bytes(le, 4);
    EXPECT_EQ(number.value, bytes.value);
    EXPECT_EQ(digestHex(0x0123456789abcdefull), "0123456789abcdef");
    EXPECT_EQ(digestHex(0), "0000000000000000");
}

// A small level: a player holding a flamingo, a zombie, a corpse, a projectile, a pineapple on
// the ground, a camera held by an arena that knows a spawn point and the zombie, a sign.
class DigestWorld : public ::testing::Test {
public:
    Player* player = nullptr;
    Zombie* zombie = nullptr;
    ZombieDead* corpse = nullptr;
    Projectile* projectile = nullptr;
    Pineapple* pineapple = nullptr;
    Camera* camera = nullptr;
    Arena* arena = nullptr;
    SpawnPoint* spawnA = nullptr;
    SpawnPoint* spawnB = nullptr;
    ResortSign* sign = nullptr;
    uint64_t savedRandom = 0;

    template <class T>
    T* add()
    {
        return static_cast<T*>(queueAdd(worldRegistry, std::make_unique<T>()));
    }

    void SetUp() override
    {
        savedRandom = randomState;
        randomState = 0;
        clearWorld(worldRegistry);
        player = add<Player>();
        player->heldWeapon = std::make_unique<Flamingo>();
        zombie = add<Zombie>();
        zombie->position = {3.0, 0.0};
        corpse = add<ZombieDead>();
        projectile = add<Projectile>();
        pineapple = add<Pineapple>();
        camera = add<Camera>();
        arena = add<Arena>();
        spawnA = add<SpawnPoint>();
        spawnB = add<SpawnPoint>();
        sign = add<ResortSign>();
        commitPending(worldRegistry);
        camera->target = arena;
        arena->active = true;
        arena->spawnPoints = {spawnA};
        arena->zombies = {zombie};
    }

    void TearDown() override
    {
        clearWorld(worldRegistry);
        randomState = savedRandom;
    }
};

// Each change below is one the game would play differently after; each must move the digest.
TEST_F(DigestWorld, SeesEverythingThatSteersTheGame)
{
    const std::vector<std::pair<const char*, std::function<void(DigestWorld&)>>> changes = {
        {"position", [](DigestWorld& w) { w.zombie->position.x += 1e-12; }},
        {"size", [](DigestWorld& w) { w.pineapple->size.y = 0.81; }},
        {"mirrorX", [](DigestWorld& w) { w.zombie->mirrorX = !w.zombie->mirrorX; }},
        {"velocity", [](DigestWorld& w) { w.projectile->velocity.y = -1.0; }},
        {"health", [](DigestWorld& w) { w.player->health = 4; }},
        {"a timer's running state", [](DigestWorld& w) { w.player->invulnerableTimer.start(); }},
        {"a timer's elapsed time", [](DigestWorld& w) { w.zombie->attackRateTimer.elapsed = 0.5; }},
        {"attackPrimed", [](DigestWorld& w) { w.zombie->attackPrimed = true; }},
        {"the corpse's frame time", [](DigestWorld& w) { w.corpse->frameTime = 0.05; }},
        {"the projectile's spin", [](DigestWorld& w) { w.projectile->spinAngle = 1.0; }},
        {"the projectile's ground", [](DigestWorld& w) { w.projectile->groundY = -0.5; }},
        {"the held weapon", [](DigestWorld& w) { w.player->heldWeapon->durability = 3; }},
        {"the held weapon's cooldown", [](DigestWorld& w) { w.player->heldWeapon->attackTimeout.start(); }},
        {"no held weapon", [](DigestWorld& w) { w.player->heldWeapon.reset(); }},
        {"the weapon point", [](DigestWorld& w) { w.player->weaponPoint.x = 0.25; }},
        {"the camera's target", [](DigestWorld& w) { w.camera->target = w.player; }},
        {"no camera target", [](DigestWorld& w) { w.camera->target = nullptr; }},
        {"the arena's spawn points", [](DigestWorld& w) { w.arena->spawnPoints = {w.spawnB}; }},
        {"the arena's zombies", [](DigestWorld& w) { w.arena->zombies.clear(); }},
        {"the arena's script", [](DigestWorld& w) { w.arena->waveScript = waveScripts[0]; }},
        {"the arena's state", [](DigestWorld& w) { w.arena->active = false; }},
        {"the sign's clock", [](DigestWorld& w) { w.sign->signTime = 0.5; }},
        {"the random state", [](DigestWorld&) { nextRandom(); }},
        {"an object fewer", [](DigestWorld& w) {
             queueDelete(worldRegistry, w.spawnB);
             commitPending(worldRegistry);
         }},
    };
    const uint64_t before = worldDigest(worldRegistry);
    EXPECT_EQ(worldDigest(worldRegistry), before) << "the same world digests the same";
    for (const auto& [what, change] : changes) {
        TearDown();
        SetUp();
        ASSERT_EQ(worldDigest(worldRegistry), before);
        change(*this);
        EXPECT_NE(worldDigest(worldRegistry), before) << what;
    }
}

// A run that draws and one that does not must digest alike.
TEST_F(DigestWorld, IgnoresDrawingState)
{
    const uint64_t before = worldDigest(worldRegistry);
    player->walkAnimation = 2.0;
    zombie->walkAnimation = 0.7;
    pineapple->highlighted = true;
    zombie->texture = Texture2D(77, kFormatBc1Rgba, 10, 20, 1);
    corpse->deathFrames[2] = Texture2D(78, kFormatBc1Rgba, 10, 20, 1);
    EXPECT_EQ(worldDigest(worldRegistry), before);
}

// References are digested by place, not address: the same level built twice digests alike.
TEST_F(DigestWorld, DoesNotDependOnAddresses)
{
    const uint64_t first = worldDigest(worldRegistry);
    std::vector<std::unique_ptr<int>> spacers;  // moves the next allocations elsewhere
    for (int i = 0; i < 100; ++i) spacers.push_back(std::make_unique<int>(i));
    TearDown();
    SetUp();
    EXPECT_EQ(worldDigest(worldRegistry), first);
}

} // namespace
