// The frame's clear colour, clearing and viewport.
#include "render/frame.h"

#include "platform/gl.h"

// Passes the clear colour, clearing and viewport straight to GL; nothing here tests displayOpen,
// so the caller has to do it.
bool displayOpen = false;

void setClearColour(float red, float green, float blue, float alpha) { glClearColor(red, green, blue, alpha); }

void clearFrame() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

void setViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    glViewport(GLint(x), GLint(y), GLsizei(width), GLsizei(height));
}
