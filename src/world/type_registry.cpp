// The class table of the world: name lookup, children, kind order and factories, built from
// the class list. Every header that declares a world class is included here.
#include "world/type_registry.h"

#include "world/arena.h"
#include "world/camera.h"
#include "world/scenery.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/zombies.h"

const std::unordered_map<std::string, TypeId, TypeNameHash, std::equal_to<>> typeIdByName = [] {
    std::unordered_map<std::string, TypeId, TypeNameHash, std::equal_to<>> byName;
    for (int32_t i = 0; i < typeCount; ++i) byName.emplace(typeNames[i], static_cast<TypeId>(i));
    return byName;
}();

// Built from parentType in increasing id order. Invalid and Object both name 0 as parent, and
// neither is listed there: Invalid has no children and Object is a root.
const std::array<ChildList, typeCount> childTypes = [] {
    std::array<ChildList, typeCount> children{};
    for (int32_t i = 1; i < typeCount; ++i) {
        if (parentType[size_t(i)] == TypeId::Invalid) continue;
        ChildList& list = children[size_t(typeIndex(parentType[size_t(i)]))];
        list.ids[size_t(list.count++)] = static_cast<TypeId>(i);
    }
    return children;
}();

KindOrder::Iterator::Iterator(TypeId start)
{
    if (isValidTypeId(start)) queue[tail++] = start;
}

KindOrder::Iterator& KindOrder::Iterator::operator++()
{
    for (TypeId child : childTypes[typeIndex(queue[head])]) queue[tail++] = child;
    ++head;
    return *this;
}

bool isKindOf(TypeId t, TypeId kind)
{
    if (!isValidTypeId(t) || !isValidTypeId(kind) || kind == TypeId::Invalid) return false;
    for (TypeId id = t; id != TypeId::Invalid; id = parentType[typeIndex(id)]) {
        if (id == kind) return true;
    }
    return false;
}

namespace {

template <class T>
std::unique_ptr<Object> make()
{
    return std::make_unique<T>();
}

} // namespace

const std::array<ObjectFactory, typeCount> objectFactories = {
    nullptr,
#define KORVANTIDE_OBJECT_FACTORY(id, name, parent) make<name>,
    KORVANTIDE_WORLD_CLASSES(KORVANTIDE_OBJECT_FACTORY)
#undef KORVANTIDE_OBJECT_FACTORY
};

std::string_view typeName(TypeId t)
{
    return isValidTypeId(t) ? typeNames[typeIndex(t)] : std::string_view("?");
}
