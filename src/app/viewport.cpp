// The letterboxed viewport.
#include "app/viewport.h"

ViewportRect letterboxViewport(uint32_t width, uint32_t height)
{
    const uint64_t w = width, h = height;
    ViewportRect v;
    if (w * 9 >= h * 16) {
        // Wider than 16:9 (or exactly): full height, bars at the sides.
        v.height = int32_t(h);
        v.width = int32_t(h * 16 / 9);
    } else {
        // Narrower: full width, bars above and below.
        v.width = int32_t(w);
        v.height = int32_t(w * 9 / 16);
    }
    v.x = int32_t((w - uint64_t(v.width)) / 2);
    v.y = int32_t((h - uint64_t(v.height)) / 2);
    return v;
}
