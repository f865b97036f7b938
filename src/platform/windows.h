// Installs the Windows back-ends into the import table (platform/win32/win32_platform.cpp, in
// the back-ends library korvantide_platform): the Windows user interface, GDI and WGL for the
// window, GL context, keys and presentation; the debug output, sleeping, syncing to disk, the
// slim reader-writer lock and the ring's double mapping; the Windows audio engine with the null
// device as its fall-back; Media Foundation for decoding.
#pragma once

void installWindowsPlatform();

// The pieces, for tests that want only some of them: the display entries; debug output and
// break with the lock; the sound, decoder and memory back-ends.
void installWin32Display();
void installWin32Services();
void installWin32AudioBackends();
