// The sprite renderer: program, material, quad and sampler; everything on screen is drawn
// through drawSprite. (Start-up and shutdown entry points; the rest comes with the renderer.)
#pragma once

void setupSpriteRenderer();
void releaseSpriteRenderer();
