// World-test helpers: objects put into the shared registry as the scene's objects enter it, and
// the registry emptied again with nothing left queued, so that one test's objects never reach
// the next.
#pragma once
#include <memory>

#include "base/geometry.h"
#include "world/world_registry.h"

// A new T at `at`, queued and committed at once; the registry owns it.
template <class T>
T& addToWorld(Vec2 at)
{
    auto object = std::make_unique<T>();
    object->position = at;
    T& added = *object;
    queueAdd(worldRegistry, std::move(object));
    commitPending(worldRegistry);
    return added;
}

// Every object gone, and nothing queued to enter, leave or be deleted.
inline void emptyWorld()
{
    worldRegistry.pendingAdd.clear();
    worldRegistry.pendingDetach.clear();
    worldRegistry.pendingDelete.clear();
    clearWorld(worldRegistry);
}
