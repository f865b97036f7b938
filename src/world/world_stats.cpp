// The one instance of the game's counters.
#include "world/world_stats.h"

WorldStats worldStats;
