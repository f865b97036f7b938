// JsonValue: lookups that never fail, deep copies, kinds that clear nothing, and members that
// keep their insertion order and their addresses however many are added.
#include "data/json_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how JsonValue stores and finds its data, without any parsing. The tests build trees
// through member() and append(), which hand back references to the stored value, and read them
// through get(), find() and findObject(), which must not change the tree. Kind, scalars, elements
// and members are separate fields, which several tests rely on when they switch the kind or fill
// fields the kind does not use. This helper lists the member names in iteration order for the
// order checks.
std::vector<std::string> names(const JsonMembers& members)
{
    std::vector<std::string> out;
    for (const auto& [name, value] : members) out.push_back(name);
    return out;
}

TEST(JsonValue, DefaultIsAnEmptyNull)
{
    JsonValue v;
    EXPECT_EQ(v.kind, JsonNull);
    EXPECT_FALSE(v.boolValue);
    EXPECT_EQ(v.intValue, 0);
    EXPECT_EQ(v.doubleValue, 0.0);
    EXPECT_TRUE(v.stringValue.empty() && v.elements.empty() && v.members.empty());
}

TEST(JsonValue, LookupsOfMissingNamesNeverInsert)
{
    JsonValue v(JsonObject);
    v.member("list") = JsonArray;
    v.member("list").append() = 1;

    const JsonValue& a = v.get("absent");
    // The address is compared, not just the kind: a missing name gives one shared object, so a
    // lookup allocates nothing.
    EXPECT_EQ(&a, &sharedNull);
    EXPECT_EQ(&v.get("other"), &a);
    EXPECT_EQ(a.kind, JsonNull);
    EXPECT_EQ(v.find("absent"), nullptr);
    EXPECT_FALSE(v.contains("absent"));
    // Still only list: none of the lookups above added the name it asked for.
    EXPECT_EQ(v.members.size(), 1u);

    // findObject wants an object; find takes any kind.
    EXPECT_EQ(v.findObject("list"), nullptr);
    ASSERT_NE(v.find("list"), nullptr);
    EXPECT_EQ(v.find("list")->kind, JsonArray);

    // A scalar has no members, so lookups in it find nothing either.
    JsonValue number = 5;
    EXPECT_EQ(&number.get("x"), &sharedNull);
}

TEST(JsonValue, MemberInsertsOnceAndNamesAreExactBytes)
{
    JsonValue v(JsonObject);
    JsonValue& first = v.member("a");
    EXPECT_EQ(first.kind, JsonNull);
    // The second call must return the same object; a new one would lose what was stored through
    // the first reference.
    EXPECT_EQ(&v.member("a"), &first);
    v.member("a ") = 1;
    v.member("A") = 2;
    // The explicit length keeps the zero byte and the b in the name. Cut at the zero, it would be
    // the name a, and the count below would be 3 instead of 4.
    v.member(std::string_view("a\0b", 3)) = 3;
    EXPECT_EQ(v.members.size(), 4u);
    EXPECT_EQ(v.get("a ").intValue, 1);
    EXPECT_EQ(v.get(std::string_view("a\0b", 3)).intValue, 3);
    EXPECT_FALSE(v.contains(std::string_view("a\0", 2)));

    v.member("inner") = JsonObject;
    v.member("inner").member("x") = 1.5;
    ASSERT_NE(v.findObject("inner"), nullptr);
    EXPECT_EQ(v.findObject("inner")->get("x").doubleValue, 1.5);
}

TEST(JsonValue, MembersKeepInsertionOrderAndStableAddresses)
{
    // Past the size where the map starts hashing names, order, lookups and addresses hold.
    JsonValue v(JsonObject);
    std::vector<std::string> expected;
    std::vector<JsonValue*> addresses;
    for (int i = 0; i < 40; ++i) {
        // 7 and 40 share no factor, so the 40 names are all different but come out of numeric
        // order: k0, k7, k14, k21, k28, k35, k2. Sorted storage would fail the order check.
        std::string name = "k" + std::to_string((i * 7) % 40);
        expected.push_back(name);
        // The addresses are taken while the map is still growing, so any later insertion that
        // moved a value would show up below.
        addresses.push_back(&v.member(name));
        *addresses.back() = i;
    }
    EXPECT_EQ(names(v.members), expected);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(v.find(expected[i]), addresses[i]);
        EXPECT_EQ(addresses[i]->intValue, i);
    }
    EXPECT_EQ(&v.member("k0"), addresses[0]);
    EXPECT_EQ(v.members.size(), 40u);

    JsonValue copy = v;
    EXPECT_EQ(names(copy.members), expected);
    EXPECT_EQ(copy.get("k21").intValue, v.get("k21").intValue);
}

TEST(JsonValue, CopiesAreDeepAndIndependent)
{
    JsonValue v(JsonObject);
    v.member("nested") = JsonObject;
    v.member("nested").member("n") = 1;
    v.member("list") = JsonArray;
    v.member("list").append() = "x";

    JsonValue copy = v;
    copy.member("nested").member("n") = 2;
    copy.member("list").elements[0].stringValue = "y";
    copy.member("added") = true;
    EXPECT_EQ(v.get("nested").get("n").intValue, 1);
    EXPECT_EQ(v.get("list").elements[0].stringValue, "x");
    EXPECT_FALSE(v.contains("added"));

    // Assigning over a filled value must drop its old content: the member added above would
    // otherwise make the two unequal.
    copy = v;
    EXPECT_TRUE(copy == v);
    copy.member("nested").member("n") = 2.0;  // same number, another kind
    EXPECT_FALSE(copy == v);
}

TEST(JsonValue, MoveTakesTheContainers)
{
    JsonValue v(JsonArray);
    v.append() = 1;
    // An array may also hold a string and members; the move has to take them along although the
    // kind does not use them.
    v.stringValue = "kept beside the elements";
    v.member("m") = 2;
    JsonValue moved = std::move(v);
    EXPECT_EQ(moved.kind, JsonArray);
    EXPECT_EQ(moved.elements.size(), 1u);
    EXPECT_EQ(moved.get("m").intValue, 2);
    // The standard promises little about a moved-from object, so this pins down that JsonValue
    // leaves its source empty.
    EXPECT_TRUE(v.elements.empty() && v.members.empty() && v.stringValue.empty());  // NOLINT
}

TEST(JsonValue, SettingTheKindClearsNothing)
{
    JsonValue v(JsonArray);
    v.append() = 1;
    v.append() = 2;
    v.kind = JsonString;
    v.kind = JsonArray;
    EXPECT_EQ(v.elements.size(), 2u);

    JsonValue s = std::string("a\0b", 3);
    EXPECT_EQ(s.kind, JsonString);
    EXPECT_EQ(s.stringValue.size(), 3u);
}

TEST(JsonValue, ConstructorsPickTheKind)
{
    EXPECT_EQ(JsonValue(true).kind, JsonBool);
    EXPECT_EQ(JsonValue(7).kind, JsonInt);
    // The top bit alone does not fit a signed 64-bit integer; the value keeps its bits and reads
    // as the smallest one.
    EXPECT_EQ(JsonValue(uint64_t(1) << 63).intValue, INT64_MIN);
    EXPECT_EQ(JsonValue(2.5f).kind, JsonDouble);
    // A literal is a pointer, which C++ would convert to bool if no constructor took text.
    EXPECT_EQ(JsonValue("text").kind, JsonString);
    EXPECT_EQ(JsonValue(std::string("text")).stringValue, "text");
    // The enumerator has to select the kind and not be stored as an integer.
    JsonValue object = JsonObject;
    EXPECT_EQ(object.kind, JsonObject);
}

}  // namespace
