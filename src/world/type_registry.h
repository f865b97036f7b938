// The class table of the world: the twenty TypeIds with their names and base classes, the
// child lists derived from them, the breadth-first kind order used by queries and drawing, and
// the factory table through which data creates objects.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class Object;

enum class TypeId : int32_t {
    Invalid = 0,
    Object = 1,
    Drawable = 2,
    Movable = 3,
    Interactable = 4,
    Weapon = 5,
    Flamingo = 6,
    Projectile = 7,
    RangedWeapon = 8,
    Pineapple = 9,
    Walker = 10,
    Zombie = 11,
    ZombieDead = 12,
    Player = 13,
    Camera = 14,
    SpawnPoint = 15,
    Arena = 16,
    ResortSign = 17,
    Wave = 18,
    Hint = 19,
};

inline constexpr int32_t typeCount = 20;

constexpr int32_t typeIndex(TypeId t) { return static_cast<int32_t>(t); }
constexpr bool isValidTypeId(TypeId t) { return typeIndex(t) >= 0 && typeIndex(t) < typeCount; }

// Index = TypeId.
extern const std::array<std::string_view, typeCount> typeNames;
extern const std::array<TypeId, typeCount> parentType;

// Name -> TypeId for every entry of typeNames ("Invalid" included). Transparent, so a
// string_view looks up without building a string.
struct TypeNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
extern const std::unordered_map<std::string, TypeId, TypeNameHash, std::equal_to<>> typeIdByName;

// The ids whose parent is that id, in increasing order. A class has at most five direct
// children, so each list is a small fixed array with a count.
struct ChildList {
    std::array<TypeId, 5> ids{};
    int32_t count = 0;
    const TypeId* begin() const { return ids.data(); }
    const TypeId* end() const { return ids.data() + count; }
};
extern const std::array<ChildList, typeCount> childTypes;

// kindOrder(t): t and all its descendants, breadth first (every direct child of a class comes
// before any grandchild). Produced lazily by a FIFO queue inside the iterator; nothing is
// allocated, so queries can walk it every step.
class KindOrder {
public:
    class Iterator {
    public:
        using value_type = TypeId;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        explicit Iterator(TypeId start);
        TypeId operator*() const { return queue[head]; }
        Iterator& operator++();
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return head == tail; }

    private:
        std::array<TypeId, typeCount> queue{};  // each id enters at most once: the tree has no cycles
        int32_t head = 0;
        int32_t tail = 0;
    };

    explicit KindOrder(TypeId t) : start(t) {}
    Iterator begin() const { return Iterator(start); }
    std::default_sentinel_t end() const { return {}; }

private:
    TypeId start;
};

inline KindOrder kindOrder(TypeId t) { return KindOrder(t); }

// Whether `kind` is `t` itself or one of its base classes.
bool isKindOf(TypeId t, TypeId kind);

// Index = TypeId; entry 0 is empty. Each entry makes one new object with its class's defaults.
using ObjectFactory = std::unique_ptr<Object> (*)();
extern const std::array<ObjectFactory, typeCount> objectFactories;

// Name for messages: the typeNames entry, or "?" for an id outside the table.
std::string_view typeName(TypeId t);
