// Placeholder until the renderer lands: set-up and release do nothing yet.
#include "render/sprite_renderer.h"

void setupSpriteRenderer() {}
void releaseSpriteRenderer() {}
