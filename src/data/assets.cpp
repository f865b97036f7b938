// Placeholder until the asset loader lands.
#include "data/assets.h"

void loadAssets() {}
void releaseAssets() {}
