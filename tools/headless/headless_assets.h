// The game's tables without a window, for programs that assemble levels: images are read only
// as far as their DDS headers, so sprite sizes taken from image proportions come out as in the
// game, and the recipe and prefab tables can be replaced by other files.
#pragma once

// Fills the image, recipe and prefab tables from the working directory (the data folder);
// each problem found is printed on stderr as "PROGRAM: problem" (e.g. "korvantide-lab play").
void loadHeadlessAssets(const char* program);

// Replaces the recipe and prefab tables with the root members of the two files, as start-up
// does. False, with a line on stderr, when either file cannot be read.
bool replaceRecipesAndPrefabs(const char* program, const char* recipes, const char* prefabs);
