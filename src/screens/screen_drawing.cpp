// Placeholder bodies until the renderer's interface lands.
#include "screens/screen_drawing.h"

void setScreenProjection() {}
void drawImage(std::string_view, Vec2, double, double, double, uint32_t) {}
void drawBackground() {}
void drawCentredText(std::string_view, double, Vec2) {}
void drawTextInBox(std::string_view, double, Vec2, Vec2) {}
void drawImageSized(std::string_view, Vec2, Vec2, double) {}
