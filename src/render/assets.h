// Asset loading: the image table and the 26 letter textures, uploaded from their DDS files at
// start-up and released at shutdown, together with the content tables of data/content_tables.h
// (recipes and prefabs), which are read in the same pass so that one list names every problem.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "data/content_tables.h"
#include "render/gpu_handles.h"

// Image key (compared byte for byte) -> its texture. The table owns the textures; everything
// else holds copies that never release them.
using ImageTable = AssetTable<Texture2D>;

extern ImageTable imageTable;
// The letter textures live beside text drawing: letterTextures in render/text.h.

inline constexpr const char* imageTableFile = "images_compressed.json5";
// The first letter file; the other 25 differ from it only in the letter before ".dds".
inline constexpr const char* firstLetterFile = "AssetsCompressed/Font/A.dds";

// The image keys that the screens and world objects name in code, so the image table must
// hold them (palmTree is the title decoration's). Start-up reports the missing ones; a test
// checks the shipped table against it.
inline constexpr std::array<std::string_view, 21> codeImageKeys = {
    "menuBackground", "logo", "logoTheGame", "cocktailFull", "cocktailSpill",
    "btnArrow", "btnZ", "btnX", "btnEsc", "sunset",
    "pineappleHeart", "pineapple", "flamingo", "zombie", "zombieDeath0",
    "zombieDeath1", "zombieDeath2", "zombieDeath3", "playerUnarmed", "player",
    "palmTree",
};

// How textures are made from DDS paths and freed. The real ones upload to (and delete from)
// the GL context; tests put in their own to load assets without a context. A load that gives
// no texture (id 0) says why in `whyNone`.
struct TextureOps {
    Texture2D (*load)(const std::string& path, std::string& whyNone);
    void (*release)(Texture2D& texture);
};
extern const TextureOps glTextureOps;

// Fills the four tables (images, recipes, prefabs, letters) from the working directory and
// returns one line per problem found: a data file that is missing or malformed, an image-table
// member that is not a string (skipped), an image or letter whose DDS gives no texture, and an
// image key that the code (codeImageKeys) or a recipe or prefab ("imageKey" members) names but
// the table lacks.
std::vector<std::string> loadAssets(const TextureOps& ops);
// Releases every image and letter texture through `ops` and empties the image table.
void releaseAssets(const TextureOps& ops);

// Reads the DDS files that the image table and the letters name on a thread of their own, for
// loadAssets() to upload; finishReadingImages joins it (loadAssets() does so itself).
void startReadingImages();
void finishReadingImages();

// Start-up and shutdown: the two above with the GL texture operations; loadAssets prints its
// problems on the debug output, one line each, and the game runs on without what is missing.
void loadAssets();
void releaseAssets();

// The texture of that key, or nullptr when the table has none.
const Texture2D* findImage(std::string_view key);
