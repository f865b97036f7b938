// Arenas and spawn points: their properties.
#include "world/arena.h"

#include "data/properties.h"

void Arena::load(const JsonMembers& members)
{
    Object::load(members);
    loadProperty(members, "spawnsRemaining", spawnsRemaining);
    loadProperty(members, "maxSimultaneousZombies", maxSimultaneousZombies);
    loadProperty(members, "zombieTimer", zombieTimer);
    loadProperty(members, "enemyVariant", enemyVariant);
}

JsonValue Arena::save() const
{
    JsonValue value = Object::save();
    saveProperty(value, "spawnsRemaining", spawnsRemaining);
    saveProperty(value, "maxSimultaneousZombies", maxSimultaneousZombies);
    saveProperty(value, "zombieTimer", zombieTimer);
    saveProperty(value, "enemyVariant", enemyVariant);
    return value;
}
