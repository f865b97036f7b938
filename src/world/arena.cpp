// Arenas and spawn points; their properties are the lists in the header.
#include "world/arena.h"
