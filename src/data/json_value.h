// JsonValue: the in-memory tree that every data file passes through. The JSON5 reader builds
// it, the writer prints it, world objects load their properties from it and save into it.
// Lookups never fail: a missing member is answered by sharedNull (get) or by none (find).
#pragma once
#include <cstddef>
#include <cstdint>
#include <concepts>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum JsonKind : int32_t {
    JsonBool = 0,
    JsonInt = 1,
    JsonDouble = 2,
    JsonString = 3,
    JsonArray = 4,
    JsonObject = 5,
    JsonNull = 6,
};

class JsonValue;
struct JsonMemberBlock;

// The members of an object value: names unique, compared byte for byte (nothing trimmed or
// folded). Iteration follows the order in which names were first inserted, so the writer's
// output follows the input and two saves of the same value are byte-identical. References
// returned by member() and find() stay valid until the map is cleared or destroyed, however
// many members are added afterwards: members live in blocks that never move, a few
// allocations per object rather than one per member. Small maps are searched linearly;
// larger ones build a hash index on the side.
class JsonMembers {
public:
    using value_type = std::pair<const std::string, JsonValue>;

    template <bool Const>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = JsonMembers::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iterator() = default;
        explicit Iterator(JsonMemberBlock* block) : block_(block) {}
        operator Iterator<true>() const { return Iterator<true>(block_, slot_); }
        reference operator*() const;
        pointer operator->() const { return &**this; }
        Iterator& operator++();
        Iterator operator++(int) { Iterator old = *this; ++*this; return old; }
        friend bool operator==(Iterator a, Iterator b) { return a.block_ == b.block_ && a.slot_ == b.slot_; }

    private:
        template <bool>
        friend class Iterator;
        Iterator(JsonMemberBlock* block, uint32_t slot) : block_(block), slot_(slot) {}
        JsonMemberBlock* block_ = nullptr;
        uint32_t slot_ = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    constexpr JsonMembers() = default;
    JsonMembers(const JsonMembers& other);
    JsonMembers(JsonMembers&& other) noexcept;
    JsonMembers& operator=(const JsonMembers& other);
    JsonMembers& operator=(JsonMembers&& other) noexcept;
    ~JsonMembers();

    // True when a member of that name exists.
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // The member of that name, or sharedNull; never inserts.
    const JsonValue& get(std::string_view name) const;
    // The member of that name, or nullptr.
    const JsonValue* find(std::string_view name) const;
    JsonValue* find(std::string_view name);
    // The members of the member of that name when it exists and is a JsonObject; else nullptr.
    const JsonMembers* findObject(std::string_view name) const;
    JsonMembers* findObject(std::string_view name);
    // The member of that name, inserted as JsonNull (at the end of the order) when missing.
    JsonValue& member(std::string_view name);

    std::size_t size() const;
    bool empty() const { return head_ == nullptr; }
    void clear();

    iterator begin() { return iterator(head_); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(head_); }
    const_iterator end() const { return const_iterator(); }

    // Same names with equal values; the order of insertion does not matter.
    friend bool operator==(const JsonMembers& a, const JsonMembers& b);

    struct Index;

private:
    value_type* findEntry(std::string_view name) const;
    // Adds a member known to be new.
    value_type& insertNew(std::string_view name);

    // The first block of the chain, which also keeps the chain's bookkeeping; none while the
    // map is empty, so a value that is no object pays one pointer for its members.
    JsonMemberBlock* head_ = nullptr;
};

// One JSON value. Every value carries all seven fields whatever its kind; only the field that
// `kind` names is meaningful, and setting `kind` clears nothing (a repeated member name in a
// file parses into the existing member: see the reader). Readers test `kind` first.
class JsonValue {
public:
    JsonKind kind = JsonNull;
    bool boolValue = false;
    int64_t intValue = 0;
    double doubleValue = 0.0;
    std::string stringValue;  // raw bytes as read; zero bytes may occur inside
    std::vector<JsonValue> elements;
    JsonMembers members;

    constexpr JsonValue() = default;
    // An empty value of that kind: `value.member("list") = JsonArray;` makes an empty array.
    JsonValue(JsonKind k) : kind(k) {}
    JsonValue(bool b) : kind(JsonBool), boolValue(b) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    JsonValue(T i) : kind(JsonInt), intValue(static_cast<int64_t>(i)) {}
    template <std::floating_point T>
    JsonValue(T d) : kind(JsonDouble), doubleValue(static_cast<double>(d)) {}
    JsonValue(std::string s) : kind(JsonString), stringValue(std::move(s)) {}
    JsonValue(std::string_view s) : kind(JsonString), stringValue(s) {}
    JsonValue(const char* s) : kind(JsonString), stringValue(s) {}
    // Any other pointer would silently become a JsonBool.
    template <typename T>
    JsonValue(T*) = delete;

    JsonValue(const JsonValue&) = default;
    JsonValue(JsonValue&&) noexcept = default;
    JsonValue& operator=(const JsonValue&) = default;
    JsonValue& operator=(JsonValue&&) noexcept = default;

    // Lookups in `members`, whatever the kind (a non-object normally has none).
    bool contains(std::string_view name) const { return members.contains(name); }
    const JsonValue& get(std::string_view name) const { return members.get(name); }
    const JsonValue* find(std::string_view name) const { return members.find(name); }
    JsonValue* find(std::string_view name) { return members.find(name); }
    const JsonMembers* findObject(std::string_view name) const { return members.findObject(name); }
    JsonMembers* findObject(std::string_view name) { return members.findObject(name); }
    JsonValue& member(std::string_view name) { return members.member(name); }

    // A new JsonNull element at the end of `elements`. Like any vector element, the reference
    // is valid until the next element is added.
    JsonValue& append() { return elements.emplace_back(); }

    // Deep equality of what the kinds make meaningful: same kind, and the field it names equal
    // (members compared by name, whatever their order). Doubles compare with ==, so NaN != NaN.
    friend bool operator==(const JsonValue& a, const JsonValue& b);
};

// The value that lookups of a missing member return. Built before any other static object, so it
// is there for readers that run during static initialisation; nothing ever writes to it.
extern const JsonValue sharedNull;

// A run of members in insertion order: a header followed by `capacity` entries, the first
// `used` of them constructed. The chain's first block also holds the last block, the member
// count and the hash index (owned; built once the map outgrows a linear search).
struct JsonMemberBlock {
    JsonMemberBlock* next = nullptr;
    uint32_t used = 0;
    uint32_t capacity = 0;
    JsonMemberBlock* last = nullptr;
    std::size_t count = 0;
    struct JsonMembers::Index* index = nullptr;
    JsonMembers::value_type* entries() { return reinterpret_cast<JsonMembers::value_type*>(this + 1); }
};

inline std::size_t JsonMembers::size() const { return head_ ? head_->count : 0; }

template <bool Const>
inline typename JsonMembers::Iterator<Const>::reference JsonMembers::Iterator<Const>::operator*() const
{
    return block_->entries()[slot_];
}

template <bool Const>
inline JsonMembers::Iterator<Const>& JsonMembers::Iterator<Const>::operator++()
{
    if (++slot_ == block_->used) {
        block_ = block_->next;
        slot_ = 0;
    }
    return *this;
}

// The operations that move values from and to text live beside this header:
//   data/json5_reader.h  JsonReader, JsonError, JsonInput, parseDocument, loadJsonFile,
//                        readJsonFile (with its problem in one line), parseJsonText
//   data/json_writer.h   writeJson, writeJsonFile, jsonText
//   data/properties.h    readVec2, vec2ToJson and the load/save helpers of property shapes
