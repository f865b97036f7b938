// The frame's clear colour, clearing and viewport.
#include "render/frame.h"

#include "platform/gl.h"

bool displayOpen = false;

void setClearColour(float red, float green, float blue, float alpha) { glClearColor(red, green, blue, alpha); }

void clearFrame() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

void setViewport(uint32_t width, uint32_t height) { glViewport(0, 0, GLsizei(width), GLsizei(height)); }
