// The two root classes of the world: Object (a box in the world) and Drawable (an object with
// a sprite). Every world class derives from them and keeps their virtual slots in this order:
// typeId, bounds, update, lateUpdate, load, save, then Drawable's drawWith and draw. Below
// them, WorldClass gives every class its typeId and its load and save from its property list.
#pragma once
#include <string>
#include <string_view>

#include "base/geometry.h"
#include "data/json_value.h"
#include "data/properties.h"
#include "render/gpu_handles.h"
#include "render/sprite_renderer.h"
#include "world/type_registry.h"

// Each class lists its own properties once, in a static template
//   template <class Self, class Visit> static void properties(Self& self, Visit&& visit)
// that calls visit(key, field) for each of them in declaration order (see data/properties.h).
// Object and Drawable load and save by hand around their lists; every class below them derives
// through WorldClass, which loads and saves the list after the base class's.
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

    template <class Self, class Visit>
    static void properties(Self& self, Visit&& visit)
    {
        visit("position", self.position);
        visit("size", self.size);
    }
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
    // The sprite drawWith draws.
    SpriteDraw spriteWith(Vec2 scale, double angle) const;
    virtual void draw() { drawWith({1.0, 1.0}, tilt); }

    // The properties after "imageKey", which load treats first (the sprite and the size rule
    // depend on it).
    template <class Self, class Visit>
    static void properties(Self& self, Visit&& visit)
    {
        visit("mirrorX", self.mirrorX);
        visit("mirrorY", self.mirrorY);
        visit("isFlat", self.isFlat);
        visit("isUI", self.isUI);
        visit("gamma", self.gamma);
        visit("gain", self.gain);
        visit("saturation", self.saturation);
        visit("tintR", self.tintR);
        visit("tintG", self.tintG);
        visit("tintB", self.tintB);
        visit("pivot", self.pivot);
        visit("zOffset", self.zOffset);
        visit("tilt", self.tilt);
    }
};

// Width / height of a texture, each taken as at least 1; 1 for an empty texture.
double aspectOf(const Texture2D& texture);

// Class defaults that name a fixed image: copies the image table's texture for key (empty when
// the key is missing) and makes the sprite `height` high with the image's proportions.
void setDefaultSprite(Drawable& drawable, std::string_view key, double height);

// The base of every world class below Object and Drawable: `class Walker : public
// WorldClass<Walker, Movable>`. It gives the class its staticTypeId and typeId from the class
// list, and a load and save that run the base class's and then the class's own property list
// (a class that lists none inherits the empty list here). It adds no virtual operation, so the
// slot order stays that of Object and Drawable.
template <class Self, class Base>
class WorldClass : public Base {
public:
    static constexpr TypeId staticTypeId = typeIdOf<Self>;
    static_assert(staticTypeId != TypeId::Invalid, "a world class must be in KORVANTIDE_WORLD_CLASSES");
    static_assert(parentType[size_t(typeIndex(staticTypeId))] == Base::staticTypeId,
                  "the C++ base class must be the one KORVANTIDE_WORLD_CLASSES names");

    TypeId typeId() const override { return staticTypeId; }

    void load(const JsonMembers& members) override
    {
        Base::load(members);
        Self::properties(static_cast<Self&>(*this), PropertyLoader{members});
    }

    JsonValue save() const override
    {
        JsonValue value = Base::save();
        Self::properties(static_cast<const Self&>(*this), PropertySaver{value});
        return value;
    }

    template <class S, class Visit>
    static void properties(S&, Visit&&) {}
};
