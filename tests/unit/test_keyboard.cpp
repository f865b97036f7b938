// Key states over several steps and the controls that OR two keys together.
#include "app/keyboard.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <set>

namespace {
std::set<int32_t> down;
bool fakeQuery(int32_t key) { return down.count(key) != 0; }

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = headlessPlatform();
        platform.queryKey = fakeQuery;
        down.clear();
        keyStates.clear();
    }
    // One step as the shell runs it: sample, the readers look, then age.
    uint32_t step(int32_t key)
    {
        sampleKeyboard();
        uint32_t seen = getKeyState(key, Up);
        ageKeyStates();
        return seen;
    }
};
} // namespace

TEST_F(Keyboard, HoldingAndReleasingAKey)
{
    down = {Key::W};
    EXPECT_EQ(step(Key::W), Pressed);
    EXPECT_EQ(step(Key::W), Held);
    EXPECT_EQ(step(Key::W), Held);
    down.clear();
    EXPECT_EQ(step(Key::W), Released);
    EXPECT_EQ(step(Key::W), Up);
}

TEST_F(Keyboard, SamplingReportsOnlyChanges)
{
    std::vector<std::pair<int32_t, uint32_t>> changes;
    static std::vector<std::pair<int32_t, uint32_t>>* sink;
    sink = &changes;
    auto listen = [](int32_t key, uint32_t state) { sink->emplace_back(key, state); };
    down = {Key::X, Key::Space};
    sampleKeyboard(listen);
    ageKeyStates();
    sampleKeyboard(listen);  // nothing changed: Pressed aged to Held, and Held is what sampling gives
    ageKeyStates();
    down = {Key::Space};
    sampleKeyboard(listen);
    const std::vector<std::pair<int32_t, uint32_t>> expected = {
        {Key::X, Pressed}, {Key::Space, Pressed}, {Key::X, Released}};
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(keyStates.size(), gameKeys.size());
}

TEST_F(Keyboard, ControlsCombineTwoKeys)
{
    struct Case {
        uint32_t x, space;
        bool attack;
    } cases[] = {
        {Held, Pressed, true},   // 1 | 3
        {Held, Released, true},  // 1 | 2 = 3: also a press
        {Pressed, Up, true},
        {Held, Held, false},
        {Released, Up, false},
    };
    for (const Case& c : cases) {
        keyStates[Key::X] = c.x;
        keyStates[Key::Space] = c.space;
        EXPECT_EQ(attackPressed(), c.attack) << c.x << " | " << c.space;
    }
    keyStates[Key::D] = Held;
    keyStates[Key::ArrowLeft] = Held;
    EXPECT_EQ(horizontalInput(), 0);
    keyStates[Key::ArrowLeft] = Up;
    EXPECT_EQ(horizontalInput(), 1);
    keyStates[Key::S] = Pressed;
    EXPECT_EQ(verticalInput(), -1);
    keyStates[Key::Enter] = Pressed;
    EXPECT_TRUE(equipPressed());
}

TEST_F(Keyboard, LookupsAndUnsampledKeys)
{
    EXPECT_EQ(peekKeyState(Key::Escape), Up);
    EXPECT_EQ(keyStates.count(Key::Escape), 0u);  // peeking creates nothing
    down = {'Q'};
    EXPECT_EQ(step('Q'), Up);  // not among the 13: never sampled, asking creates an Up entry
    EXPECT_EQ(keyStates.count('Q'), 1u);
    EXPECT_EQ(getKeyState(1234, Pressed), Pressed);  // the caller's default for a new entry
}
