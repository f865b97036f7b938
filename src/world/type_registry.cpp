// The class table of the world: names, bases, children, kind order and factories.
#include "world/type_registry.h"

#include "world/arena.h"
#include "world/camera.h"
#include "world/scenery.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/zombies.h"

const std::array<std::string_view, typeCount> typeNames = {
    "Invalid",    "Object",     "Drawable",   "Movable",      "Interactable",
    "Weapon",     "Flamingo",   "Projectile", "RangedWeapon", "Pineapple",
    "Walker",     "Zombie",     "ZombieDead", "Player",       "Camera",
    "SpawnPoint", "Arena",      "ResortSign", "Wave",         "Hint",
};

const std::array<TypeId, typeCount> parentType = {
    TypeId::Invalid,      // Invalid
    TypeId::Invalid,      // Object
    TypeId::Object,       // Drawable
    TypeId::Drawable,     // Movable
    TypeId::Movable,      // Interactable
    TypeId::Interactable, // Weapon
    TypeId::Weapon,       // Flamingo
    TypeId::Movable,      // Projectile
    TypeId::Weapon,       // RangedWeapon
    TypeId::RangedWeapon, // Pineapple
    TypeId::Movable,      // Walker
    TypeId::Walker,       // Zombie
    TypeId::Drawable,     // ZombieDead
    TypeId::Walker,       // Player
    TypeId::Object,       // Camera
    TypeId::Object,       // SpawnPoint
    TypeId::Object,       // Arena
    TypeId::Drawable,     // ResortSign
    TypeId::Drawable,     // Wave
    TypeId::Drawable,     // Hint
};

const std::unordered_map<std::string, TypeId, TypeNameHash, std::equal_to<>> typeIdByName = [] {
    std::unordered_map<std::string, TypeId, TypeNameHash, std::equal_to<>> byName;
    for (int32_t i = 0; i < typeCount; ++i) byName.emplace(typeNames[i], static_cast<TypeId>(i));
    return byName;
}();

// Built from parentType in increasing id order. Invalid and Object both name 0 as parent;
// the list of 0 is emptied so that Invalid has no children and Object is a root.
const std::array<ChildList, typeCount> childTypes = [] {
    std::array<ChildList, typeCount> children{};
    for (int32_t i = 0; i < typeCount; ++i) {
        ChildList& list = children[typeIndex(parentType[i])];
        list.ids[list.count++] = static_cast<TypeId>(i);
    }
    children[0] = ChildList{};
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
    make<Object>,
    make<Drawable>,
    make<Movable>,
    make<Interactable>,
    make<Weapon>,
    make<Flamingo>,
    make<Projectile>,
    make<RangedWeapon>,
    make<Pineapple>,
    make<Walker>,
    make<Zombie>,
    make<ZombieDead>,
    make<Player>,
    make<Camera>,
    make<SpawnPoint>,
    make<Arena>,
    make<ResortSign>,
    make<Wave>,
    make<Hint>,
};

std::string_view typeName(TypeId t)
{
    return isValidTypeId(t) ? typeNames[typeIndex(t)] : std::string_view("?");
}
