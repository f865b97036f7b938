// The OpenGL 4.5 core entry points, the one way our code reaches GL (the renderer, and the
// display back-end that checks the context's version). On Linux libepoxy provides them and
// resolves each on first use; a build without libepoxy fills the same names from the
// context's own loader (wglGetProcAddress on Windows) behind this header.
#pragma once
#include <epoxy/gl.h>
