// Installs the Linux back-ends into the import table (korvantide_platform): SDL2 for the
// window, GL context, keys and presentation; POSIX for debug output and the ring's double
// mapping; ALSA with the null device as its fall-back; mpg123 for decoding.
#pragma once

void installLinuxPlatform();

// The pieces, for tests that want only some of them.
void installSdlDisplay();
void installPosixServices();
void installAudioBackends();
