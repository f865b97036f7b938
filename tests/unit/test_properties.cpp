// Property shapes: which kinds each accepts, that anything else leaves the field alone, and
// that saved values read back.
#include "data/json5_reader.h"
#include "data/json_writer.h"
#include "data/properties.h"

#include <gtest/gtest.h>

namespace {

// Loads `key` from the object written in `text` over `field`, as a class's load does.
template <typename Field>
Field loaded(const char* text, Field field)
{
    // The field comes in by value, so the caller's default is untouched and the result shows
    // either the loaded value or that default.
    JsonValue v = parseJsonText(text);
    loadProperty(v.members, "p", field);
    return field;
}

TEST(Properties, VectorShape)
{
    // The two components differ from each other and from the values in the table, so a result
    // shows which components were written. Loading [1, 'y'] takes the 1 and keeps the 8, while
    // ['x', 2] keeps both 7 and 8: the 2 is not applied after a bad first element.
    const Vec2 start{7, 8};
    struct Case {
        const char* text;
        Vec2 expected;
    } cases[] = {
        {"{p: 3}", {3, 3}},
        {"{p: 2.5}", {2.5, 2.5}},
        {"{p: [1, 2]}", {1, 2}},
        {"{p: [1.5, -2.5]}", {1.5, -2.5}},
        {"{p: [1, 2, 3]}", start},
        {"{p: [1]}", start},
        {"{p: [1, 'y']}", {1, 8}},
        {"{p: ['x', 2]}", start},
        {"{p: 'far'}", start},
        {"{p: {x: 1, y: 2}}", start},
        {"{q: [1, 2]}", start},
    };
    // The JSON text is printed on failure, since the cases share this one assertion.
    for (const auto& c : cases) EXPECT_EQ(loaded(c.text, start), c.expected) << c.text;
}

TEST(Properties, ScalarShapesAcceptOnlyTheirKinds)
{
    EXPECT_EQ(loaded("{p: 5}", 1.0), 5.0);
    EXPECT_EQ(loaded("{p: 0.25}", 1.0), 0.25);
    EXPECT_EQ(loaded("{p: true}", 1.0), 1.0);
    EXPECT_EQ(loaded("{p: '5'}", 1.0), 1.0);

    // An integer field goes by how the number is written: 7.0 has a whole value but is not an
    // integer in the file, so the 1 stays. 4294967297 is 2^32 + 1, whose low 32 bits are 1;
    // 0xFFFFFFFF has all 32 bits set, which reads as -1.
    EXPECT_EQ(loaded("{p: 7}", int32_t{1}), 7);
    EXPECT_EQ(loaded("{p: 7.0}", int32_t{1}), 1);
    EXPECT_EQ(loaded("{p: 4294967297}", int32_t{1}), 1);  // low 32 bits
    EXPECT_EQ(loaded("{p: 0xFFFFFFFF}", int32_t{1}), -1);

    // Numbers are not taken as truth values, so 0 does not clear a true field and 1 does not set a
    // false one.
    EXPECT_EQ(loaded("{p: false}", true), false);
    EXPECT_EQ(loaded("{p: 0}", true), true);
    EXPECT_EQ(loaded("{p: 1}", false), false);

    EXPECT_EQ(loaded("{p: 'zombieWalk0'}", std::string("x")), "zombieWalk0");
    EXPECT_EQ(loaded("{p: 3}", std::string("x")), "x");
}

TEST(Properties, TimerShapeResetsOnlyForNumbers)
{
    // The timer starts out running with 0.5 of 2.0 elapsed, so that a reset of any of the three
    // members can be told from one left alone.
    Timer running(2.0);
    running.start();
    running.tick(0.5);

    Timer t = loaded("{p: 0.5}", running);
    EXPECT_EQ(t.duration, 0.5);
    EXPECT_FALSE(t.running);
    EXPECT_EQ(t.elapsed, 0.0);
    EXPECT_EQ(loaded("{p: 3}", running).duration, 3.0);

    // A value of the wrong kind must not even stop the timer: duration, running state and elapsed
    // time all stay as they were.
    t = loaded("{p: 'soon'}", running);
    EXPECT_EQ(t.duration, 2.0);
    EXPECT_TRUE(t.running);
    EXPECT_EQ(t.elapsed, 0.5);
}

TEST(Properties, SavedValuesReadBack)
{
    // The expected text fixes how numbers are written: doubles keep a decimal part even when whole
    // (2 becomes 2.0), integers have none. An int32_t field needs this, because it would ignore
    // 4.0 on reading. A timer is saved as its duration alone.
    JsonValue out(JsonObject);
    saveProperty(out, "position", Vec2{0.5, 2});
    saveProperty(out, "speed", 3.0);
    saveProperty(out, "health", int32_t{4});
    saveProperty(out, "alive", true);
    saveProperty(out, "imageKey", "zombieWalk0");
    saveProperty(out, "rate", Timer(0.25));
    EXPECT_EQ(jsonText(out, ""), R"({"position": [0.5,2.0], "speed": 3.0, "health": 4, "alive": true, )"
                                 R"("imageKey": "zombieWalk0", "rate": 0.25})");

    // The scalar variables start at values other than the saved ones, so a load that did nothing
    // would fail the checks below.
    JsonValue back = parseJsonText(jsonText(out));
    Vec2 position;
    double speed = 0;
    int32_t health = 0;
    bool alive = false;
    std::string imageKey;
    Timer rate;
    loadProperty(back.members, "position", position);
    loadProperty(back.members, "speed", speed);
    loadProperty(back.members, "health", health);
    loadProperty(back.members, "alive", alive);
    loadProperty(back.members, "imageKey", imageKey);
    loadProperty(back.members, "rate", rate);
    EXPECT_EQ(position, (Vec2{0.5, 2.0}));
    EXPECT_EQ(speed, 3.0);
    EXPECT_EQ(health, 4);
    EXPECT_TRUE(alive);
    EXPECT_EQ(imageKey, "zombieWalk0");
    EXPECT_EQ(rate.duration, 0.25);
}

TEST(Properties, EntryMembersApplyOverRecipeMembers)
{
    // The layers are loaded in order over the same variables, so a later one wins only where it
    // has a usable value. The entry's size 3 replaces [1, 1] with {3, 3}, and imageKey, missing
    // from the entry, keeps the recipe's value.
    JsonValue recipe = parseJsonText("{speed: 2, size: [1, 1], imageKey: 'zombie'}");
    JsonValue entry = parseJsonText("{speed: 'fast', size: 3}");
    double speed = 1;
    Vec2 size;
    std::string imageKey = "none";
    for (const JsonValue* layer : {&recipe, &entry}) {
        loadProperty(layer->members, "speed", speed);
        loadProperty(layer->members, "size", size);
        loadProperty(layer->members, "imageKey", imageKey);
    }
    EXPECT_EQ(speed, 2.0);  // the entry's string is ignored, the recipe's value stays
    EXPECT_EQ(size, (Vec2{3, 3}));
    EXPECT_EQ(imageKey, "zombie");
}

}  // namespace
