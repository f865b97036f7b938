// The world's class table and object model: kind order, factories, the property rules of
// load, save of every class, and save/load round trips.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "data/json5_reader.h"
#include "data/json_writer.h"
#include "world/arena.h"
#include "world/camera.h"
#include "world/scenery.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/zombies.h"
#include "test_world_images.h"

namespace {

std::vector<int> kinds(TypeId t)
{
    std::vector<int> ids;
    for (TypeId id : kindOrder(t)) ids.push_back(typeIndex(id));
    return ids;
}

std::unique_ptr<Object> make(TypeId t) { return objectFactories[typeIndex(t)](); }

JsonMembers members(std::string_view json5) { return parseJsonText(json5).members; }

} // namespace

TEST(TypeTable, KindOrderIsBreadthFirst)
{
    struct Case {
        TypeId start;
        std::vector<int> order;
    };
    const Case cases[] = {
        {TypeId::Drawable, {2, 3, 12, 17, 18, 19, 4, 7, 10, 5, 11, 13, 6, 8, 9}},
        {TypeId::Interactable, {4, 5, 6, 8, 9}},
        {TypeId::Zombie, {11}},
        {TypeId::Object, {1, 2, 14, 15, 16, 3, 12, 17, 18, 19, 4, 7, 10, 5, 11, 13, 6, 8, 9}},
        // Invalid's own list is emptied, so Object is not its child.
        {TypeId::Invalid, {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(kinds(c.start), c.order) << typeName(c.start);
}

TEST(TypeTable, NamesParentsAndFactoriesAgree)
{
    EXPECT_EQ(objectFactories[0], nullptr);
    for (int32_t i = 0; i < typeCount; ++i) {
        TypeId t = static_cast<TypeId>(i);
        EXPECT_EQ(typeIdByName.at(std::string(typeNames[i])), t);
        if (i == 0) continue;
        std::unique_ptr<Object> object = make(t);
        EXPECT_EQ(object->typeId(), t) << typeNames[i];
        EXPECT_EQ(object->save().get("_type").stringValue, typeNames[i]);
        // Every class is a kind of its parent and of Object.
        EXPECT_TRUE(isKindOf(t, parentType[i]) || parentType[i] == TypeId::Invalid);
        EXPECT_TRUE(isKindOf(t, TypeId::Object));
    }
    EXPECT_FALSE(isKindOf(TypeId::Projectile, TypeId::Interactable));
    EXPECT_EQ(typeIdByName.size(), size_t(typeCount));
}

class DrawableLoad : public ::testing::Test {
protected:
    TestImages images{{"wide", 200, 100}, {"tall", 100, 400}};
};

TEST_F(DrawableLoad, SizeRuleAndImageKeys)
{
    struct Case {
        const char* description;
        Vec2 size;
        uint32_t textureWidth;
    };
    const Case cases[] = {
        {"{size: 3}", {3, 3}, 0},                                // an integer is taken literally
        {"{imageKey: \"wide\", size: 3.0}", {6, 3}, 200},
        {"{imageKey: \"wide\", size: 3}", {3, 3}, 200},
        {"{imageKey: \"wide\", size: [2, 3]}", {2, 3}, 200},
        {"{imageKey: \"tall\", size: 2.0}", {0.5, 2}, 100},
        {"{imageKey: \"missing\", size: 2.5}", {2.5, 2.5}, 0},  // no image: ratio 1
    };
    for (const Case& c : cases) {
        Drawable d;
        d.load(members(c.description));
        EXPECT_EQ(d.size, c.size) << c.description;
        EXPECT_EQ(d.texture.width, c.textureWidth) << c.description;
    }
}

TEST_F(DrawableLoad, ImageKeyIsLookedUpOnEveryLoad)
{
    Drawable d;
    d.load(members(R"({imageKey: "wide"})"));
    EXPECT_EQ(d.texture.width, 200u);

    // An empty key keeps the sprite; so does a key the table lacks.
    d.load(members(R"({imageKey: ""})"));
    EXPECT_EQ(d.texture.width, 200u);
    EXPECT_EQ(d.imageKey, "");
    d.load(members(R"({imageKey: "missing"})"));
    EXPECT_EQ(d.texture.width, 200u);

    // A description without a key looks up the key set earlier again.
    d.load(members(R"({imageKey: "tall"})"));
    images.add("tall", 300, 100);
    d.load(members("{gamma: 2}"));
    EXPECT_EQ(d.texture.width, 300u);
}

TEST_F(DrawableLoad, KindRules)
{
    Walker w;
    w.load(members("{mirrorX: 1, mirrorY: false, gamma: 2, gain: true, health: 2.5, "
                   "tintR: 0.25, imageKey: 7, pivot: [1, \"x\"], invulnerableTimer: \"long\"}"));
    EXPECT_FALSE(w.mirrorX);          // only a bool sets a flag
    EXPECT_FALSE(w.mirrorY);
    EXPECT_EQ(w.gamma, 2.0);          // an integer sets a number
    EXPECT_EQ(w.gain, 1.0);
    EXPECT_EQ(w.health, 2);           // only an integer sets an integer
    EXPECT_EQ(w.tintR, 0.25);
    EXPECT_EQ(w.imageKey, "");
    EXPECT_EQ(w.pivot, (Vec2{1, 0}));  // x from the number, y kept
    EXPECT_EQ(w.invulnerableTimer.duration, 1.5);

    w.load(members("{health: 4294967297, invulnerableTimer: 2}"));
    EXPECT_EQ(w.health, 1);  // low 32 bits
    EXPECT_EQ(w.invulnerableTimer.duration, 2.0);
    EXPECT_FALSE(w.invulnerableTimer.running);
}

TEST(ObjectModel, Bounds)
{
    Drawable d;
    d.position = {10, 0};
    d.size = {2, 4};
    d.pivot = {0.5, 0};
    EXPECT_EQ(d.bounds(), (Rect{9, 0, 11, 4}));
    Object o;
    o.position = {10, 0};
    o.size = {2, 4};
    EXPECT_EQ(o.bounds(), (Rect{10, 0, 12, 4}));
}

// A fresh object of every class saves every key of its class with the class defaults. The
// fixture gives the expected value per class, with sprites sized from a known image table.
TEST(ObjectModel, EveryClassSavesItsDefaults)
{
    TestImages images{{"playerUnarmed", 300, 400}, {"player", 300, 400}, {"zombie", 320, 400},
                      {"zombieDeath0", 480, 480}, {"flamingo", 200, 400}, {"pineapple", 200, 320}};
    JsonValue expected = loadJsonFile(KORVANTIDE_FIXTURE_DIR "/scene/defaults.json5");
    ASSERT_EQ(expected.kind, JsonObject);
    for (int32_t i = 1; i < typeCount; ++i) {
        const JsonValue* want = expected.find(typeNames[i]);
        ASSERT_NE(want, nullptr) << typeNames[i];
        JsonValue saved = make(static_cast<TypeId>(i))->save();
        EXPECT_EQ(saved, *want) << typeNames[i] << ": " << jsonText(saved, "");
    }
}

TEST(ObjectModel, FactoryDefaultsTakeSpritesFromTheImageTable)
{
    TestImages images{{"playerUnarmed", 300, 450}, {"player", 320, 450}, {"zombieDeath0", 400, 200}};
    auto player = make(TypeId::Player);
    auto& p = static_cast<Player&>(*player);
    EXPECT_EQ(p.texture.width, 300u);
    EXPECT_EQ(p.armedTexture.width, 320u);
    EXPECT_EQ(p.imageKey, "");  // the sprite comes from the class, not from a key
    auto corpse = make(TypeId::ZombieDead);
    EXPECT_EQ(static_cast<ZombieDead&>(*corpse).size, (Vec2{4, 2}));
    // Missing images: empty sprites, proportions of 1.
    auto zombie = make(TypeId::Zombie);
    EXPECT_EQ(static_cast<Zombie&>(*zombie).texture.id, 0u);
    EXPECT_EQ(zombie->size, (Vec2{2, 2}));
}

// Changes every saved value of a class, loads the changed value into a fresh object and
// expects it saved back exactly: every key is read and written, and nothing else changes. The
// changed value then survives a second save/load. Catches keys missing from load or save.
TEST(ObjectModel, SaveThenLoadReproducesEverySavedField)
{
    TestImages images{{"zombie", 320, 480}, {"sand", 64, 64}};
    auto changed = [](const JsonValue& saved) {
        JsonValue v = saved;
        for (auto& [name, value] : v.members) {
            switch (value.kind) {
            case JsonBool: value.boolValue = !value.boolValue; break;
            case JsonInt: value.intValue += 3; break;
            case JsonDouble: value.doubleValue += 1.5; break;
            case JsonString:
                if (name == "imageKey") value.stringValue = "sand";
                break;
            case JsonArray:
                for (JsonValue& e : value.elements) e.doubleValue += 0.25;
                break;
            default: break;
            }
        }
        return v;
    };
    for (int32_t i = 1; i < typeCount; ++i) {
        TypeId t = static_cast<TypeId>(i);
        JsonValue want = changed(make(t)->save());
        // "size" as an array: the aspect rule applies only to a single decimal number.
        auto first = make(t);
        first->load(want.members);
        JsonValue saved = first->save();
        EXPECT_EQ(saved, want) << typeNames[i] << ": " << jsonText(saved, "");
        auto second = make(t);
        second->load(saved.members);
        EXPECT_EQ(second->save(), want) << typeNames[i];
    }
}
