// The class table of the world, derived from the class list of base/type_id.h (ids, names and
// base classes): the name lookup, the child lists, the breadth-first kind order used by
// queries and drawing, and the factory table through which data creates objects.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/type_id.h"

// Every world class, declared from the class list, and the TypeId of each.
#define KORVANTIDE_DECLARE_WORLD_CLASS(id, name, parent) class name;
KORVANTIDE_WORLD_CLASSES(KORVANTIDE_DECLARE_WORLD_CLASS)
#undef KORVANTIDE_DECLARE_WORLD_CLASS

template <class T>
inline constexpr TypeId typeIdOf = TypeId::Invalid;
#define KORVANTIDE_TYPE_ID_OF(id, name, parent) \
    template <>                                 \
    inline constexpr TypeId typeIdOf<name> = TypeId::name;
KORVANTIDE_WORLD_CLASSES(KORVANTIDE_TYPE_ID_OF)
#undef KORVANTIDE_TYPE_ID_OF

// Name -> TypeId for every entry of typeNames ("Invalid" included). Transparent, so a
// string_view looks up without building a string.
struct TypeNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
extern const std::unordered_map<std::string, TypeId, TypeNameHash, std::equal_to<>> typeIdByName;

// The most direct children that any class of the list has.
constexpr int32_t mostChildren()
{
    int32_t most = 0;
    for (int32_t parent = 1; parent < typeCount; ++parent) {
        int32_t count = 0;
        for (int32_t i = 1; i < typeCount; ++i) count += parentType[size_t(i)] == TypeId(parent);
        most = count > most ? count : most;
    }
    return most;
}

// The ids whose parent is that id, in increasing order: a small fixed array with a count.
struct ChildList {
    std::array<TypeId, mostChildren()> ids{};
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
