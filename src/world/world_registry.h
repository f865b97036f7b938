// The registry of live world objects: one group per exact class, in order of entry, and the
// three queues through which objects enter and leave the world between steps. It is the only
// way objects find each other (firstOfType, forEachOfKind).
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "world/object.h"
#include "world/type_registry.h"

struct WorldRegistry {
    // Index = TypeId of the objects' own class (not of their bases). A fixed table rather than
    // a hash map: there are twenty classes, lookups are an index, and iterating the groups
    // goes in TypeId order, the same in every build, which replays depend on.
    std::array<std::vector<std::unique_ptr<Object>>, typeCount> objectsByType;

    // Objects that enter the world at the next commit; owned by the registry.
    std::vector<std::unique_ptr<Object>> pendingAdd;
    // Objects that leave the world at the next commit and stay alive; from the moment they are
    // queued they belong to whoever queued them (the player taking a weapon).
    std::vector<Object*> pendingDetach;
    // Objects that leave the world at the next commit and are destroyed.
    std::vector<Object*> pendingDelete;
};

// The registry of the game.
extern WorldRegistry worldRegistry;

// Queues an object to enter the world; returns it for the caller's further use.
Object* queueAdd(WorldRegistry& registry, std::unique_ptr<Object> object);
// Queues an object to leave the world without being destroyed. Queueing the same object twice
// in one step counts once.
void queueDetach(WorldRegistry& registry, Object* object);
// Queues an object to be removed and destroyed. Queueing the same object twice in one step
// counts once, so two hits in one step cannot destroy a zombie twice.
void queueDelete(WorldRegistry& registry, Object* object);

// Applies the queues: adds first (so an object added and deleted in one step enters and leaves
// in one commit), then detaches, then deletes; each in queue order.
void commitPending(WorldRegistry& registry);

// The first object of exactly class t, or nullptr.
Object* firstOfType(const WorldRegistry& registry, TypeId t);

// Typed form of firstOfType for a class with a static `staticTypeId`.
template <class T>
T* firstOf(const WorldRegistry& registry)
{
    return static_cast<T*>(firstOfType(registry, T::staticTypeId));
}

// Calls visit(Object&) for every object whose class is t or derives from t: group by group in
// kindOrder(t), each group first to last. visit may queue objects but not destroy them.
template <class Visit>
void forEachOfKind(const WorldRegistry& registry, TypeId t, Visit&& visit)
{
    for (TypeId id : kindOrder(t)) {
        for (const std::unique_ptr<Object>& object : registry.objectsByType[typeIndex(id)]) {
            visit(*object);
        }
    }
}

// Calls visit(Object&) for every live object, group by group in TypeId order.
template <class Visit>
void forEachObject(const WorldRegistry& registry, Visit&& visit)
{
    for (const auto& group : registry.objectsByType) {
        for (const std::unique_ptr<Object>& object : group) visit(*object);
    }
}

// Destroys every object of every group. The queues are left alone (they are empty between
// steps).
void clearWorld(WorldRegistry& registry);
