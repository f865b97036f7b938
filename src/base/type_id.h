// TypeId: the numeric id of every world-object class, and the one list of those classes from
// which every per-class table is generated: the TypeId enumerators here, the names and the
// base classes below, and the child lists, kind order and factories in world/type_registry.h.
#pragma once
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

// X(id, Name, Parent) for every world class in id order. Name is the class's C++ name and the
// "_type" that data names it by; Parent is the name of its base class (Object names Invalid).
// Adding a class is one line here plus its header and source in world/: the factory table
// creates it by this name, and world/type_registry.cpp includes the header that declares it.
#define KORVANTIDE_WORLD_CLASSES(X)    \
    X(1, Object, Invalid)              \
    X(2, Drawable, Object)             \
    X(3, Movable, Drawable)            \
    X(4, Interactable, Movable)        \
    X(5, Weapon, Interactable)         \
    X(6, Flamingo, Weapon)             \
    X(7, Projectile, Movable)          \
    X(8, RangedWeapon, Weapon)         \
    X(9, Pineapple, RangedWeapon)      \
    X(10, Walker, Movable)             \
    X(11, Zombie, Walker)              \
    X(12, ZombieDead, Drawable)        \
    X(13, Player, Walker)              \
    X(14, Camera, Object)              \
    X(15, SpawnPoint, Object)          \
    X(16, Arena, Object)               \
    X(17, ResortSign, Drawable)        \
    X(18, Wave, Drawable)              \
    X(19, Hint, Drawable)

enum class TypeId : int32_t {
    Invalid = 0,
#define KORVANTIDE_TYPE_ID_ENUMERATOR(id, name, parent) name = id,
    KORVANTIDE_WORLD_CLASSES(KORVANTIDE_TYPE_ID_ENUMERATOR)
#undef KORVANTIDE_TYPE_ID_ENUMERATOR
};

// The number of ids, "Invalid" included.
inline constexpr int32_t typeCount = 1
#define KORVANTIDE_TYPE_ID_COUNT(id, name, parent) +1
    KORVANTIDE_WORLD_CLASSES(KORVANTIDE_TYPE_ID_COUNT)
#undef KORVANTIDE_TYPE_ID_COUNT
    ;

// The ids are the tables' indices, so the list must number its classes 1, 2, 3... in order.
namespace type_id_detail {
inline constexpr int32_t listedIds[] = {
#define KORVANTIDE_TYPE_ID_LISTED(id, name, parent) id,
    KORVANTIDE_WORLD_CLASSES(KORVANTIDE_TYPE_ID_LISTED)
#undef KORVANTIDE_TYPE_ID_LISTED
};
constexpr bool numberedInOrder()
{
    for (int32_t i = 0; i < int32_t(std::size(listedIds)); ++i)
        if (listedIds[i] != i + 1) return false;
    return true;
}
static_assert(numberedInOrder(), "KORVANTIDE_WORLD_CLASSES must number its classes 1, 2, 3... in order");
} // namespace type_id_detail

constexpr int32_t typeIndex(TypeId t) { return static_cast<int32_t>(t); }
constexpr bool isValidTypeId(TypeId t) { return typeIndex(t) >= 0 && typeIndex(t) < typeCount; }

// Index = TypeId: the class names ("Invalid" first) and each class's base class (Invalid for
// Invalid and for the root, Object).
inline constexpr std::array<std::string_view, typeCount> typeNames = {
    "Invalid",
#define KORVANTIDE_TYPE_NAME(id, name, parent) #name,
    KORVANTIDE_WORLD_CLASSES(KORVANTIDE_TYPE_NAME)
#undef KORVANTIDE_TYPE_NAME
};

inline constexpr std::array<TypeId, typeCount> parentType = {
    TypeId::Invalid,
#define KORVANTIDE_TYPE_PARENT(id, name, parent) TypeId::parent,
    KORVANTIDE_WORLD_CLASSES(KORVANTIDE_TYPE_PARENT)
#undef KORVANTIDE_TYPE_PARENT
};
