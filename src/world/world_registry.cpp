// The registry of live world objects and its queues.
#include "world/world_registry.h"

#include <algorithm>

WorldRegistry worldRegistry;

namespace {

bool isQueued(const std::vector<Object*>& queue, const Object* object)
{
    return std::find(queue.begin(), queue.end(), object) != queue.end();
}

// Takes the object out of the group of its own class, keeping the order of the others. Gives
// back ownership, or nullptr when the object was not in its group.
std::unique_ptr<Object> takeFromGroup(WorldRegistry& registry, Object* object)
{
    TypeId t = object->typeId();
    if (!isValidTypeId(t)) return nullptr;
    auto& group = registry.objectsByType[typeIndex(t)];
    auto it = std::find_if(group.begin(), group.end(),
                           [object](const std::unique_ptr<Object>& p) { return p.get() == object; });
    if (it == group.end()) return nullptr;
    std::unique_ptr<Object> taken = std::move(*it);
    group.erase(it);
    return taken;
}

} // namespace

Object* queueAdd(WorldRegistry& registry, std::unique_ptr<Object> object)
{
    Object* added = object.get();
    if (added) registry.pendingAdd.push_back(std::move(object));
    return added;
}

void queueDetach(WorldRegistry& registry, Object* object)
{
    if (object && !isQueued(registry.pendingDetach, object)) registry.pendingDetach.push_back(object);
}

void queueDelete(WorldRegistry& registry, Object* object)
{
    if (object && !isQueued(registry.pendingDelete, object)) registry.pendingDelete.push_back(object);
}

void commitPending(WorldRegistry& registry)
{
    for (std::unique_ptr<Object>& object : registry.pendingAdd) {
        TypeId t = object->typeId();
        if (isValidTypeId(t)) registry.objectsByType[typeIndex(t)].push_back(std::move(object));
    }
    registry.pendingAdd.clear();

    for (Object* object : registry.pendingDetach) {
        // The queuer owns the object now; the group only lets go of it.
        takeFromGroup(registry, object).release();
    }
    registry.pendingDetach.clear();

    for (Object* object : registry.pendingDelete) {
        std::unique_ptr<Object> owned = takeFromGroup(registry, object);
        // An object queued for deletion that is in no group is still the registry's to destroy.
        if (!owned) owned.reset(object);
    }
    registry.pendingDelete.clear();
}

Object* firstOfType(const WorldRegistry& registry, TypeId t)
{
    if (!isValidTypeId(t)) return nullptr;
    const auto& group = registry.objectsByType[typeIndex(t)];
    return group.empty() ? nullptr : group.front().get();
}

void clearWorld(WorldRegistry& registry)
{
    for (auto& group : registry.objectsByType) group.clear();
}
