// Asset loading: the image table, the recipe and prefab tables and the 26 letter textures,
// filled once at start-up and released at shutdown.
#pragma once

void loadAssets();
void releaseAssets();
