// The two root classes of the world: Object (a box in the world) and Drawable (an object with
// a sprite). Every world class derives from them and keeps their virtual slots in this order:
// typeId, bounds, update, lateUpdate, load, save, then Drawable's drawWith and draw.
#pragma once
#include <string>
#include <string_view>

#include "app/types.h"
#include "data/json_value.h"
#include "render/gpu_handles.h"
#include "world/type_registry.h"

class Object {
public:
    static constexpr TypeId staticTypeId = TypeId::Object;

    Vec2 position{0.0, 0.0};
    Vec2 size{1.0, 1.0};

    virtual ~Object() = default;

    virtual TypeId typeId() const { return staticTypeId; }
    // The box used for overlap and distance tests: position to position + size.
    virtual Rect bounds() const;
    // One simulation step; every object gets it once per step.
    virtual void update() {}
    // Called once per step after every object's update.
    virtual void lateUpdate() {}
    // Reads the properties found in members; absent or wrongly typed ones leave fields alone.
    virtual void load(const JsonMembers& members);
    // A new object value holding "_type" and every property, always.
    virtual JsonValue save() const;
};

class Drawable : public Object {
public:
    static constexpr TypeId staticTypeId = TypeId::Drawable;

    Texture2D texture{};  // a copy of the image table's entry; owns nothing
    bool mirrorX = false;
    bool mirrorY = true;
    bool isFlat = false;
    bool isUI = false;
    double gamma = 1.0;
    double gain = 1.0;
    double saturation = 1.0;
    double tintR = 1.0;
    double tintG = 1.0;
    double tintB = 1.0;
    std::string imageKey;
    Vec2 pivot{0.5, 0.5};
    double zOffset = 0.0;
    double tilt = 0.0;

    TypeId typeId() const override { return staticTypeId; }
    // The box around the pivot: min = position - pivot * size, max = min + size.
    Rect bounds() const override;
    void load(const JsonMembers& members) override;
    JsonValue save() const override;

    // Draws the sprite once with an extra scale and a rotation in degrees; nothing without an
    // image.
    virtual void drawWith(Vec2 scale, double angle);
    virtual void draw() { drawWith({1.0, 1.0}, tilt); }
};

// Width / height of a texture, each taken as at least 1; 1 for an empty texture.
double aspectOf(const Texture2D& texture);

// Class defaults that name a fixed image: copies the image table's texture for key (empty when
// the key is missing) and makes the sprite `height` high with the image's proportions.
void setDefaultSprite(Drawable& drawable, std::string_view key, double height);
