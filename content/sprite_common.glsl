// Shared by both sprite stages: the sprite flags and the modes they carry.
// uMirrorFlags: bit 0 mirror x, bit 1 mirror y, bits 2 and up the sprite mode.
uniform uint uMirrorFlags;
// Standing sprites: moves the sprite towards the viewer. Interface and flat sprites: their
// order within their layer. Loading glass: the filled fraction, 0 empty to 1 full.
uniform float zOffset;

const uint kModeStanding = 0u;
const uint kModeFlat = 1u;
const uint kModeInterface = 2u;
const uint kModeGlass = 3u;

uint spriteMode() { return uMirrorFlags >> 2u; }
bool mirrorX() { return (uMirrorFlags & 1u) != 0u; }
bool mirrorY() { return (uMirrorFlags & 2u) != 0u; }
