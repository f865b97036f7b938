// The storage of the GL entry-point table on systems without a loader library (platform/gl.h):
// every pointer starts null and the display back-end fills the table once its context is current.
#include "platform/gl.h"

#if defined(_WIN32)
#define KORVANTIDE_GL_DEFINE(type, name) type korvantide_##name = nullptr;
KORVANTIDE_GL_ENTRY_POINTS(KORVANTIDE_GL_DEFINE)
#undef KORVANTIDE_GL_DEFINE
#endif
