// Arenas and spawn points: their properties.
#include "world/arena.h"

void Arena::load(const JsonMembers& members)
{
    Object::load(members);
    properties(*this, PropertyLoader{members});
}

JsonValue Arena::save() const
{
    JsonValue value = Object::save();
    properties(*this, PropertySaver{value});
    return value;
}
