// The camera: its properties and the gameplay rectangle.
#include "world/camera.h"

#include "app/timing.h"

void Camera::load(const JsonMembers& members)
{
    Object::load(members);
    properties(*this, PropertyLoader{members});
}

JsonValue Camera::save() const
{
    JsonValue value = Object::save();
    properties(*this, PropertySaver{value});
    return value;
}

Rect Camera::gameplayRect() const
{
    Vec2 c = position + offset;
    double h = (1.0 / aspectRatio) * 18.0 * 0.5;
    return {c.x - 9.0, c.y - h, c.x + 9.0, c.y + h};
}
