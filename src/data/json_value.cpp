// JsonMembers storage and JsonValue equality. Members are heap nodes in insertion order, so
// references to them are stable; maps past a handful of members get a hash index of names.
#include "data/json_value.h"

#include <unordered_map>

// Built before every other static object of the program (the recording is read during static
// initialisation and its lookups answer with this value). GCC initialises it as a constant;
// clang 14 cannot yet with this standard library, hence the explicit priority.
__attribute__((init_priority(101))) const JsonValue sharedNull{};

namespace {

// Up to this many members a linear scan of a few short names beats hashing the name.
constexpr std::size_t linearSearchLimit = 8;

}  // namespace

// Name to node; the keys view the names held by the nodes themselves, which never move.
struct JsonMembers::Index {
    std::unordered_map<std::string_view, JsonMemberNode*> byName;
};

JsonMembers::JsonMembers(const JsonMembers& other)
{
    for (const auto& [name, value] : other) member(name) = value;
}

JsonMembers::JsonMembers(JsonMembers&& other) noexcept
    : first_(std::exchange(other.first_, nullptr)),
      last_(std::exchange(other.last_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      index_(std::exchange(other.index_, nullptr))
{
}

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
        first_ = std::exchange(other.first_, nullptr);
        last_ = std::exchange(other.last_, nullptr);
        count_ = std::exchange(other.count_, 0);
        index_ = std::exchange(other.index_, nullptr);
    }
    return *this;
}

JsonMembers::~JsonMembers() { clear(); }

void JsonMembers::clear()
{
    // Iterative over the siblings; nesting depth is bounded by the reader.
    JsonMemberNode* node = first_;
    while (node) {
        JsonMemberNode* next = node->next;
        delete node;
        node = next;
    }
    first_ = last_ = nullptr;
    count_ = 0;
    delete index_;
    index_ = nullptr;
}

JsonMemberNode* JsonMembers::findNode(std::string_view name) const
{
    if (index_) {
        auto it = index_->byName.find(name);
        return it == index_->byName.end() ? nullptr : it->second;
    }
    for (JsonMemberNode* node = first_; node; node = node->next)
        if (node->entry.first == name) return node;
    return nullptr;
}

const JsonValue& JsonMembers::get(std::string_view name) const
{
    JsonMemberNode* node = findNode(name);
    return node ? node->entry.second : sharedNull;
}

const JsonValue* JsonMembers::find(std::string_view name) const
{
    JsonMemberNode* node = findNode(name);
    return node ? &node->entry.second : nullptr;
}

JsonValue* JsonMembers::find(std::string_view name)
{
    JsonMemberNode* node = findNode(name);
    return node ? &node->entry.second : nullptr;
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
    if (JsonMemberNode* node = findNode(name)) return node->entry.second;

    auto* node = new JsonMemberNode{{std::string(name), JsonValue()}, nullptr};
    if (last_)
        last_->next = node;
    else
        first_ = node;
    last_ = node;
    ++count_;

    if (index_) {
        index_->byName.emplace(node->entry.first, node);
    } else if (count_ > linearSearchLimit) {
        index_ = new Index;
        index_->byName.reserve(count_ * 2);
        for (JsonMemberNode* n = first_; n; n = n->next) index_->byName.emplace(n->entry.first, n);
    }
    return node->entry.second;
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
