// The movement step: facing, integration with the old velocity, damping that never reverses.
#include <gtest/gtest.h>

#include "base/timing.h"
#include "data/json5_reader.h"
#include "world/movable.h"

TEST(Movement, StepCases)
{
    struct Case {
        const char* name;
        double d;
        Vec2 friction;
        Vec2 velocity;
        Vec2 position;         // after the step, from (0, 0)
        Vec2 velocityAfter;
    };
    const Case cases[] = {
        // k = 1 - 0.2 * 8 = -0.6: stops in one step after moving by its full old velocity.
        {"damping would reverse", 0.2, {8, 8}, {5, -10}, {1, -2}, {0, 0}},
        {"no friction keeps the velocity", 0.25, {0, 0}, {4, -8}, {1, -2}, {4, -8}},
        {"per axis", 0.1, {5, 10}, {2, 2}, {0.2, 0.2}, {1, 0}},
        {"no step", 0.0, {8, 8}, {3, 4}, {0, 0}, {3, 4}},
    };
    for (const Case& c : cases) {
        Movable m;
        m.friction = c.friction;
        m.velocity = c.velocity;
        moveStep(m, c.d);
        EXPECT_EQ(m.position, c.position) << c.name;
        EXPECT_EQ(m.velocity, c.velocityAfter) << c.name;
    }
}

TEST(Movement, AutoMirrorFacesTheWayOfTravel)
{
    Movable m;
    m.autoMirror = true;
    m.velocity = {-1, 0};
    moveStep(m, 0.01);
    EXPECT_TRUE(m.mirrorX);  // moving left with inverseMirror false
    m.velocity = {0, 3};
    moveStep(m, 0.01);
    EXPECT_TRUE(m.mirrorX);  // exactly 0: keeps facing left

    // A velocity damped to a tiny positive x still turns it right.
    m.velocity = {1e-300, 0};
    moveStep(m, 0.01);
    EXPECT_FALSE(m.mirrorX);
    m.inverseMirror = true;
    moveStep(m, 0.01);
    EXPECT_TRUE(m.mirrorX);

    Movable still;  // autoMirror off: facing never changes
    still.velocity = {-1, 0};
    moveStep(still, 0.01);
    EXPECT_FALSE(still.mirrorX);
}

TEST(Movement, UpdateUsesFrameDeltaAndSteeringReachesItsTerminalSpeed)
{
    Movable m;
    double savedDelta = frameDelta;
    frameDelta = 1.0 / 60.0;
    // Steering of the player kind: acceleration added before each step. The speed used by the
    // step tends to acceleration / friction = 2.5 units per second.
    for (int i = 0; i < 600; ++i) {
        m.velocity.x += frameDelta * m.acceleration.x;
        m.update();
    }
    frameDelta = savedDelta;
    EXPECT_NEAR(m.velocity.x + (1.0 / 60.0) * m.acceleration.x, 2.5, 1e-9);
    EXPECT_NEAR(m.position.x, 600 / 60.0 * 2.5, 0.5);
}

TEST(Movement, LoadsAndSavesItsKeys)
{
    Movable m;
    m.load(parseJsonText("{velocity: 1, friction: [0, 2], acceleration: [1, 2, 3], autoMirror: true}").members);
    EXPECT_EQ(m.velocity, (Vec2{1, 1}));
    EXPECT_EQ(m.friction, (Vec2{0, 2}));
    EXPECT_EQ(m.acceleration, (Vec2{20, 20}));  // three elements: ignored
    EXPECT_TRUE(m.autoMirror);
}
