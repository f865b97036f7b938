// Object and Drawable: boxes, property loading and saving, and drawing a sprite.
#include "world/object.h"

#include <algorithm>

#include "render/assets.h"
#include "render/sprite_renderer.h"

Rect Object::bounds() const
{
    return {position.x, position.y, position.x + size.x, position.y + size.y};
}

void Object::load(const JsonMembers& members)
{
    properties(*this, PropertyLoader{members});
}

JsonValue Object::save() const
{
    JsonValue value(JsonObject);
    saveProperty(value, "_type", typeName(typeId()));
    properties(*this, PropertySaver{value});
    return value;
}

double aspectOf(const Texture2D& texture)
{
    if (texture.id == 0) return 1.0;
    return double(std::max<uint32_t>(texture.width, 1)) / double(std::max<uint32_t>(texture.height, 1));
}

void setDefaultSprite(Drawable& drawable, std::string_view key, double height)
{
    if (const Texture2D* image = findImage(key)) drawable.texture = *image;
    drawable.size = {height * aspectOf(drawable.texture), height};
}

Rect Drawable::bounds() const
{
    Vec2 min = position - pivot * size;
    return {min.x, min.y, min.x + size.x, min.y + size.y};
}

void Drawable::load(const JsonMembers& members)
{
    Object::load(members);

    loadProperty(members, "imageKey", imageKey);
    // Looked up whether or not this description named the key: a description without one
    // refreshes the sprite of a key set earlier; an unknown key keeps the sprite as it was.
    if (!imageKey.empty()) {
        if (const Texture2D* image = findImage(imageKey)) texture = *image;
    }

    // "size" as a decimal number gives the height and keeps the image's proportions. Both
    // components already hold the number; an integer is taken literally.
    if (const JsonValue* sizeValue = members.find("size"); sizeValue && sizeValue->kind == JsonDouble) {
        size.x = size.y * aspectOf(texture);
    }

    properties(*this, PropertyLoader{members});
}

JsonValue Drawable::save() const
{
    JsonValue value = Object::save();
    saveProperty(value, "imageKey", imageKey);
    properties(*this, PropertySaver{value});
    return value;
}

SpriteDraw Drawable::spriteWith(Vec2 scale, double angle) const
{
    return {.texture = &texture,
            .mirrorX = mirrorX,
            .mirrorY = mirrorY,
            .spriteMode = isUI ? SpriteMode::UI : (isFlat ? SpriteMode::Flat : SpriteMode::Normal),
            .gamma = gamma,
            .gain = gain,
            .saturation = saturation,
            .tintR = tintR,
            .tintG = tintG,
            .tintB = tintB,
            .position = position,
            .size = size,
            .pivot = pivot,
            .scale = scale,
            .angleDegrees = angle,
            .zOffset = zOffset};
}

void Drawable::drawWith(Vec2 scale, double angle)
{
    if (texture.id == 0) return;
    // The beach is laid out far beyond the view (sand tiles, scenery): a sprite wholly outside
    // it would only cost a draw call that the clipper throws away.
    const SpriteDraw sprite = spriteWith(scale, angle);
    if (spriteMayBeVisible(sprite)) drawSprite(sprite);
}
