// The camera: a world object without a sprite that decides what the game shows and defines the
// gameplay rectangle, 18 units wide, that the player and the arenas work in. After every object
// has moved it glides towards its goal: the player, or horizontally an arena that holds it.
#pragma once
#include "world/object.h"

class Camera : public WorldClass<Camera, Object> {
public:
    Object* target = nullptr;  // centred on horizontally while set (by an arena); not saved
    Vec2 offset{0.0, 2.0};     // added to position to give the centre of the view

    // Covers 1 - e^(-4 d) of the way to the goal each step, then keeps x at -5 or more.
    void lateUpdate() override;

    template <class Self, class Visit>
    static void properties(Self& self, Visit&& visit)
    {
        visit("offset", self.offset);
    }

    // 18 units wide around position + offset, as high as the window's aspect ratio allows.
    Rect gameplayRect() const;
};
