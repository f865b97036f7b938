// The world registry: groups by exact class, the three queues and their commit order, the
// queries, and clearing.
#include <gtest/gtest.h>

#include <vector>

#include "world/walkers.h"
#include "world/weapons.h"
#include "world/world_registry.h"
#include "world/zombies.h"

namespace {

// Counts destructions, so the tests see what the registry destroys and how often.
int destroyed = 0;

// The wrapper does not override typeId(), so a Counted<Object> still lands in the Object group and
// is found by TypeId::Object. The tag tells objects of one class apart.
template <class Base>
struct Counted : Base {
    int tag = 0;
    explicit Counted(int t = 0) : tag(t) {}
    ~Counted() override { ++destroyed; }
};

// The registry takes ownership here; the returned pointer is for watching the object and is valid
// until a commit destroys it.
template <class T>
T* add(WorldRegistry& registry, int tag = 0)
{
    return static_cast<T*>(queueAdd(registry, std::make_unique<T>(tag)));
}

// The cast is unchecked, so this may be used only while each object visited for the kind is a
// Counted<Object>.
std::vector<int> tagsOfKind(const WorldRegistry& registry, TypeId t)
{
    std::vector<int> tags;
    forEachOfKind(registry, t, [&](Object& o) { tags.push_back(static_cast<Counted<Object>&>(o).tag); });
    return tags;
}

// The counter is global and clearWorld in TearDown destroys what a test left behind, so it is set
// back to zero before each test.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { destroyed = 0; }
    void TearDown() override { clearWorld(registry); }
    WorldRegistry registry;
};

} // namespace

TEST_F(Registry, QueuedObjectsAreInvisibleUntilCommit)
{
    // Adding only queues: neither query sees the object before the commit, so a loop over the
    // world does not meet objects created during it.
    auto* first = add<Counted<Object>>(registry, 1);
    EXPECT_EQ(firstOfType(registry, TypeId::Object), nullptr);
    EXPECT_TRUE(tagsOfKind(registry, TypeId::Object).empty());
    commitPending(registry);
    EXPECT_EQ(firstOfType(registry, TypeId::Object), first);

    // Queued for deletion: still found until the commit, then gone and destroyed.
    queueDelete(registry, first);
    EXPECT_EQ(firstOfType(registry, TypeId::Object), first);
    commitPending(registry);
    EXPECT_EQ(firstOfType(registry, TypeId::Object), nullptr);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(Registry, AddComesBeforeDeleteAndDoubleDeletionCountsOnce)
{
    // Added and deleted before a single commit, the object has to enter its group first and leave
    // it afterwards. In the other order it would be destroyed and then added as a dangling
    // pointer.
    auto* shortLived = add<Counted<Object>>(registry, 1);
    queueDelete(registry, shortLived);
    commitPending(registry);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(firstOfType(registry, TypeId::Object), nullptr);

    // Two hits on one zombie in one step queue it twice; it is destroyed once.
    auto* zombie = add<Counted<Object>>(registry, 2);
    commitPending(registry);
    queueDelete(registry, zombie);
    queueDelete(registry, zombie);
    // The repeat is dropped when it is queued, so the commit meets the object once and cannot
    // delete it twice.
    EXPECT_EQ(registry.pendingDelete.size(), 1u);
    commitPending(registry);
    EXPECT_EQ(destroyed, 2);
}

TEST_F(Registry, GroupsKeepEntryOrderWhenObjectsLeave)
{
    // Tags start at 1 and indices at 0, so tag 2 is deleted and tag 4 detached. The three that
    // stay must close up in their old order, not have the last one moved into a gap.
    std::vector<Object*> objects;
    for (int tag = 1; tag <= 5; ++tag) objects.push_back(add<Counted<Object>>(registry, tag));
    commitPending(registry);
    queueDelete(registry, objects[1]);
    queueDetach(registry, objects[3]);
    commitPending(registry);
    EXPECT_EQ(tagsOfKind(registry, TypeId::Object), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(destroyed, 1);
    delete objects[3];  // detached: ours now
}

TEST_F(Registry, DetachedObjectKeepsItsStateAndCanComeBack)
{
    // Once the detach is committed the registry no longer owns the weapon, and the raw pointer is
    // the sole handle on it until it is queued again.
    auto* weapon = static_cast<Weapon*>(queueAdd(registry, std::make_unique<Flamingo>()));
    commitPending(registry);
    queueDetach(registry, weapon);
    commitPending(registry);
    EXPECT_EQ(firstOfType(registry, TypeId::Flamingo), nullptr);

    // The changes are made while the weapon is outside the world. Getting the same pointer and
    // values back shows that re-entry neither copies nor resets it.
    weapon->durability = 7;
    weapon->attackTimeout.start();
    weapon->attackTimeout.tick(0.1);
    // Wrapping the pointer again hands ownership back to the registry; the test must not delete it
    // after this.
    queueAdd(registry, std::unique_ptr<Object>(weapon));
    commitPending(registry);
    ASSERT_EQ(firstOfType(registry, TypeId::Flamingo), weapon);
    EXPECT_EQ(weapon->durability, 7);
    EXPECT_TRUE(weapon->attackTimeout.running);
    EXPECT_EQ(weapon->attackTimeout.elapsed, 0.1);
}

TEST_F(Registry, ForEachOfKindVisitsGroupsInKindOrder)
{
    // Entered in an order unlike the kind order; visited by kind, each group in entry order.
    queueAdd(registry, std::make_unique<Pineapple>());
    queueAdd(registry, std::make_unique<Projectile>());
    queueAdd(registry, std::make_unique<Flamingo>());
    queueAdd(registry, std::make_unique<Interactable>());
    queueAdd(registry, std::make_unique<Weapon>());
    queueAdd(registry, std::make_unique<Zombie>());
    queueAdd(registry, std::make_unique<RangedWeapon>());
    commitPending(registry);

    // A query for a kind also visits the classes derived from it, in the order of the kinds and
    // not of entry. Pineapple was queued first but comes last, and Projectile and Zombie, which
    // are not Interactable, turn up only in the Movable query.
    std::vector<TypeId> visited;
    forEachOfKind(registry, TypeId::Interactable, [&](Object& o) { visited.push_back(o.typeId()); });
    EXPECT_EQ(visited, (std::vector<TypeId>{TypeId::Interactable, TypeId::Weapon, TypeId::Flamingo,
                                            TypeId::RangedWeapon, TypeId::Pineapple}));

    visited.clear();
    forEachOfKind(registry, TypeId::Movable, [&](Object& o) { visited.push_back(o.typeId()); });
    EXPECT_EQ(visited, (std::vector<TypeId>{TypeId::Interactable, TypeId::Projectile, TypeId::Weapon,
                                            TypeId::Zombie, TypeId::Flamingo, TypeId::RangedWeapon,
                                            TypeId::Pineapple}));
    EXPECT_EQ(firstOfType(registry, TypeId::Walker), nullptr);  // a Zombie is not a plain Walker
}

TEST_F(Registry, ClearWorldDestroysEverythingAndQueriesAnswerNone)
{
    add<Counted<Object>>(registry, 1);
    add<Counted<Object>>(registry, 2);
    // The player owns the weapon it holds: it goes with the player.
    auto player = std::make_unique<Player>();
    // The held weapon is never queued, so it is in no group and is destroyed through the player's
    // unique_ptr.
    player->heldWeapon = std::make_unique<Counted<Flamingo>>(3);
    queueAdd(registry, std::move(player));
    commitPending(registry);
    clearWorld(registry);
    // Three counts: the objects tagged 1 and 2 and the held Flamingo. The player itself is a plain
    // Player and adds none.
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(firstOfType(registry, TypeId::Player), nullptr);
    int visits = 0;
    forEachObject(registry, [&](Object&) { ++visits; });
    forEachOfKind(registry, TypeId::Object, [&](Object&) { ++visits; });
    EXPECT_EQ(visits, 0);
}

TEST_F(Registry, DeletingAnObjectOutsideTheWorldStillDestroysIt)
{
    // This object was never queued for adding, so no group holds it. Queuing the deletion still
    // passes ownership to the registry, and the commit must destroy it even though it finds
    // nothing to remove.
    auto* loose = new Counted<Object>(1);
    queueDelete(registry, loose);
    commitPending(registry);
    EXPECT_EQ(destroyed, 1);
}
