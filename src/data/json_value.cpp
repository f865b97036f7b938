// JsonMembers storage and JsonValue equality. Members sit in a chain of blocks in insertion
// order, so references to them are stable; maps past a few members get a hash index of names.
#include "data/json_value.h"

#include <algorithm>
#include <bit>
#include <new>
#include <vector>

// Built before every other static object of the program (the recording is read during static
// initialisation and its lookups answer with this value). GCC initialises it as a constant;
// clang 14 with this standard library does not, hence the explicit priority.
__attribute__((init_priority(101))) const JsonValue sharedNull{};

namespace {

// Up to this many members a linear scan of short names beats hashing the name.
constexpr std::size_t linearSearchLimit = 16;
// Blocks grow with the map (each about as large as all before it), up to this many entries.
constexpr uint32_t largestBlock = 256;

static_assert(alignof(JsonMembers::value_type) <= alignof(JsonMemberBlock));
static_assert(sizeof(JsonMemberBlock) % alignof(JsonMembers::value_type) == 0);

std::size_t hashName(std::string_view name) { return std::hash<std::string_view>{}(name); }

}  // namespace

// Open addressing over entry pointers, at most half full; the names are the entries' own.
struct JsonMembers::Index {
    std::vector<value_type*> slots;

    void insert(value_type* entry)
    {
        std::size_t mask = slots.size() - 1;
        std::size_t i = hashName(entry->first) & mask;
        while (slots[i]) i = (i + 1) & mask;
        slots[i] = entry;
    }
    value_type* find(std::string_view name) const
    {
        std::size_t mask = slots.size() - 1;
        for (std::size_t i = hashName(name) & mask; slots[i]; i = (i + 1) & mask)
            if (slots[i]->first == name) return slots[i];
        return nullptr;
    }
    void rebuild(JsonMemberBlock* head, std::size_t capacity)
    {
        slots.assign(capacity, nullptr);
        for (JsonMemberBlock* b = head; b; b = b->next)
            for (uint32_t i = 0; i < b->used; ++i) insert(&b->entries()[i]);
    }
};

JsonMembers::JsonMembers(const JsonMembers& other)
{
    for (const auto& [name, value] : other) insertNew(name).second = value;
}

JsonMembers::JsonMembers(JsonMembers&& other) noexcept : head_(std::exchange(other.head_, nullptr)) {}

JsonMembers& JsonMembers::operator=(const JsonMembers& other)
{
    if (this != &other) {
        JsonMembers copy(other);
        *this = std::move(copy);
    }
    return *this;
}

JsonMembers& JsonMembers::operator=(JsonMembers&& other) noexcept
{
    if (this != &other) {
        clear();
        head_ = std::exchange(other.head_, nullptr);
    }
    return *this;
}

JsonMembers::~JsonMembers() { clear(); }

void JsonMembers::clear()
{
    if (!head_) return;
    delete head_->index;
    JsonMemberBlock* block = head_;
    head_ = nullptr;
    while (block) {
        JsonMemberBlock* next = block->next;
        value_type* entries = block->entries();
        for (uint32_t i = 0; i < block->used; ++i) entries[i].~value_type();
        block->~JsonMemberBlock();
        ::operator delete(block);
        block = next;
    }
}

JsonMembers::value_type* JsonMembers::findEntry(std::string_view name) const
{
    if (!head_) return nullptr;
    if (head_->index) return head_->index->find(name);
    for (JsonMemberBlock* b = head_; b; b = b->next) {
        value_type* entries = b->entries();
        for (uint32_t i = 0; i < b->used; ++i)
            if (entries[i].first == name) return &entries[i];
    }
    return nullptr;
}

JsonMembers::value_type& JsonMembers::insertNew(std::string_view name)
{
    JsonMemberBlock* last = head_ ? head_->last : nullptr;
    if (!last || last->used == last->capacity) {
        std::size_t count = head_ ? head_->count : 0;
        uint32_t capacity = static_cast<uint32_t>(std::clamp<std::size_t>(count, 2, largestBlock));
        void* raw = ::operator new(sizeof(JsonMemberBlock) + capacity * sizeof(value_type));
        auto* block = new (raw) JsonMemberBlock{};
        block->capacity = capacity;
        if (last)
            last->next = block;
        else
            head_ = block;
        head_->last = last = block;
    }
    value_type* entry = new (&last->entries()[last->used]) value_type(std::string(name), JsonValue());
    ++last->used;
    std::size_t count = ++head_->count;

    if (Index* index = head_->index) {
        if (count * 2 > index->slots.size())
            index->rebuild(head_, index->slots.size() * 2);
        else
            index->insert(entry);
    } else if (count > linearSearchLimit) {
        head_->index = new Index;
        head_->index->rebuild(head_, std::bit_ceil(count * 4));
    }
    return *entry;
}

const JsonValue& JsonMembers::get(std::string_view name) const
{
    value_type* entry = findEntry(name);
    return entry ? entry->second : sharedNull;
}

const JsonValue* JsonMembers::find(std::string_view name) const
{
    value_type* entry = findEntry(name);
    return entry ? &entry->second : nullptr;
}

JsonValue* JsonMembers::find(std::string_view name)
{
    value_type* entry = findEntry(name);
    return entry ? &entry->second : nullptr;
}

const JsonMembers* JsonMembers::findObject(std::string_view name) const
{
    const JsonValue* value = find(name);
    return value && value->kind == JsonObject ? &value->members : nullptr;
}

JsonMembers* JsonMembers::findObject(std::string_view name)
{
    JsonValue* value = find(name);
    return value && value->kind == JsonObject ? &value->members : nullptr;
}

JsonValue& JsonMembers::member(std::string_view name)
{
    if (value_type* entry = findEntry(name)) return entry->second;
    return insertNew(name).second;
}

bool operator==(const JsonMembers& a, const JsonMembers& b)
{
    if (a.size() != b.size()) return false;
    for (const auto& [name, value] : a) {
        const JsonValue* other = b.find(name);
        if (!other || !(*other == value)) return false;
    }
    return true;
}

bool operator==(const JsonValue& a, const JsonValue& b)
{
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case JsonBool: return a.boolValue == b.boolValue;
    case JsonInt: return a.intValue == b.intValue;
    case JsonDouble: return a.doubleValue == b.doubleValue;
    case JsonString: return a.stringValue == b.stringValue;
    case JsonArray: return a.elements == b.elements;
    case JsonObject: return a.members == b.members;
    case JsonNull: return true;
    }
    return false;
}
