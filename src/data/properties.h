// Property conversion: how world objects load their fields from the members of an object value
// and save them into one. A field is touched only when its member is present and of a kind its
// shape accepts; anything else leaves it as it was, so a recipe's values can be applied first
// and an entry's own members over them.
//
// A class lists its properties once, as a visitor over (key, field) pairs; its load hands the
// list a PropertyLoader and its save a PropertySaver, so the keys read and written never drift
// apart:
//
//   template <class Self, class Visit>
//   static void properties(Self& self, Visit&& visit)
//   {
//       visit("searchRadius", self.searchRadius);        // double: a number property
//       visit("attackRateTimer", self.attackRateTimer);  // Timer: saved as its duration
//   }
//
//   properties(*this, PropertyLoader{members});  // in load, after the base class's load
//   properties(*this, PropertySaver{value});     // in save, after the base class's save
//
// World classes get both calls from one helper (WorldClass in world/object.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/geometry.h"
#include "base/timer.h"
#include "data/json_value.h"

// Shape conversions from one value; each leaves the target alone for a kind it does not accept.
// vector: a number sets x and y; an array of exactly two sets x from a number element 0 (else
// nothing changes) and then y from a number element 1 (else y stays).
void readVec2(Vec2& target, const JsonValue& value);
// number: JsonInt (converted) or JsonDouble.
void readNumber(double& target, const JsonValue& value);
// integer: JsonInt only, its low 32 bits as a signed 32-bit integer (a JsonDouble is ignored).
void readInteger(int32_t& target, const JsonValue& value);
// flag: JsonBool only.
void readFlag(bool& target, const JsonValue& value);
// text: JsonString only.
void readText(std::string& target, const JsonValue& value);
// timer: JsonInt or JsonDouble resets it to an idle timer of that duration.
void readTimer(Timer& target, const JsonValue& value);

// The saved value of a vector: a JsonArray of two JsonDoubles, x then y.
JsonValue vec2ToJson(Vec2 v);

// Load pattern: when `members` has `key`, apply the field's shape conversion to it.
void loadProperty(const JsonMembers& members, std::string_view key, Vec2& field);
void loadProperty(const JsonMembers& members, std::string_view key, double& field);
void loadProperty(const JsonMembers& members, std::string_view key, int32_t& field);
void loadProperty(const JsonMembers& members, std::string_view key, bool& field);
void loadProperty(const JsonMembers& members, std::string_view key, std::string& field);
void loadProperty(const JsonMembers& members, std::string_view key, Timer& field);

// Save pattern: object.member(key) = the shape's saved value (a timer saves its duration as a
// JsonDouble, a number as a JsonDouble, an integer as a JsonInt).
void saveProperty(JsonValue& object, std::string_view key, Vec2 field);
void saveProperty(JsonValue& object, std::string_view key, double field);
void saveProperty(JsonValue& object, std::string_view key, int32_t field);
void saveProperty(JsonValue& object, std::string_view key, bool field);
void saveProperty(JsonValue& object, std::string_view key, std::string_view field);
void saveProperty(JsonValue& object, std::string_view key, const char* field);
void saveProperty(JsonValue& object, std::string_view key, const Timer& field);

// The two visitors of a class's property list: one loads each listed field from `members`, the
// other saves each into the object value `value`.
struct PropertyLoader {
    const JsonMembers& members;
    template <class Field>
    void operator()(std::string_view key, Field& field) const { loadProperty(members, key, field); }
};

struct PropertySaver {
    JsonValue& value;
    template <class Field>
    void operator()(std::string_view key, const Field& field) const { saveProperty(value, key, field); }
};
