// Property conversion: the shape conversions between world-object fields and JSON values.
#include "data/properties.h"

namespace {

// Whole and fractional numbers both count, so a file may give 2 or 2.0 for the same property; a
// JsonBool does not.
bool isNumber(const JsonValue& value) { return value.kind == JsonInt || value.kind == JsonDouble; }

// Call only after isNumber: any other kind would yield whatever doubleValue holds. Integers beyond
// 2^53 in magnitude may round.
double numberOf(const JsonValue& value)
{
    return value.kind == JsonInt ? static_cast<double>(value.intValue) : value.doubleValue;
}

}  // namespace

void readVec2(Vec2& target, const JsonValue& value)
{
    if (isNumber(value)) {
        target.x = target.y = numberOf(value);
        return;
    }
    // The size check also keeps the two element reads below in range.
    if (value.kind != JsonArray || value.elements.size() != 2) return;
    const JsonValue& x = value.elements[0];
    const JsonValue& y = value.elements[1];
    // Tested before anything is written: ["a", 5] changes nothing, while [5, "a"] sets x to 5 and
    // keeps the old y.
    if (!isNumber(x)) return;
    target.x = numberOf(x);
    if (isNumber(y)) target.y = numberOf(y);
}

void readNumber(double& target, const JsonValue& value)
{
    if (isNumber(value)) target = numberOf(value);
}

// For example, 4294967297 loads as 1 and 3000000000 as -1294967296.
void readInteger(int32_t& target, const JsonValue& value)
{
    // The low 32 bits, as two's complement.
    if (value.kind == JsonInt) target = static_cast<int32_t>(static_cast<uint32_t>(value.intValue));
}

void readFlag(bool& target, const JsonValue& value)
{
    if (value.kind == JsonBool) target = value.boolValue;
}

void readText(std::string& target, const JsonValue& value)
{
    if (value.kind == JsonString) target = value.stringValue;
}

void readTimer(Timer& target, const JsonValue& value)
{
    if (isNumber(value)) target = Timer(numberOf(value));
}

JsonValue vec2ToJson(Vec2 v)
{
    JsonValue array(JsonArray);
    array.elements.reserve(2);
    array.elements.emplace_back(v.x);
    array.elements.emplace_back(v.y);
    return array;
}

namespace {

template <typename Field, typename Read>
void loadWith(const JsonMembers& members, std::string_view key, Field& field, Read read)
{
    // find rather than get, so a missing member never reaches `read`; an explicit null does, and
    // is ignored there by its kind.
    if (const JsonValue* value = members.find(key)) read(field, *value);
}

}  // namespace

// The field's type picks the conversion. Fields bind by non-const reference, so a float, say,
// fails to compile instead of loading into a temporary.
void loadProperty(const JsonMembers& m, std::string_view key, Vec2& field) { loadWith(m, key, field, readVec2); }
void loadProperty(const JsonMembers& m, std::string_view key, double& field) { loadWith(m, key, field, readNumber); }
void loadProperty(const JsonMembers& m, std::string_view key, int32_t& field) { loadWith(m, key, field, readInteger); }
void loadProperty(const JsonMembers& m, std::string_view key, bool& field) { loadWith(m, key, field, readFlag); }
void loadProperty(const JsonMembers& m, std::string_view key, std::string& field) { loadWith(m, key, field, readText); }
void loadProperty(const JsonMembers& m, std::string_view key, Timer& field) { loadWith(m, key, field, readTimer); }

// Saving under an existing key replaces the whole value but keeps its place in the order. The kind
// of `object` is not set here; unless it is JsonObject, writeJson does not print the members.
void saveProperty(JsonValue& object, std::string_view key, Vec2 field) { object.member(key) = vec2ToJson(field); }
void saveProperty(JsonValue& object, std::string_view key, double field) { object.member(key) = field; }
void saveProperty(JsonValue& object, std::string_view key, int32_t field) { object.member(key) = field; }
void saveProperty(JsonValue& object, std::string_view key, bool field) { object.member(key) = field; }
void saveProperty(JsonValue& object, std::string_view key, std::string_view field) { object.member(key) = field; }
// Without this overload a char pointer would convert to bool in preference to string_view. The
// pointer must not be null.
void saveProperty(JsonValue& object, std::string_view key, const char* field) { object.member(key) = field; }
void saveProperty(JsonValue& object, std::string_view key, const Timer& field) { object.member(key) = field.duration; }
