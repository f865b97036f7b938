// Installs the Linux back-ends into the import table (platform/linux/linux_platform.cpp, in
// the back-ends library korvantide_platform): SDL2 for the window, GL context, keys and
// presentation; POSIX for debug output, the ring's double mapping and the priority lock; ALSA
// with the null device as its fall-back; mpg123 for decoding.
#pragma once

void installLinuxPlatform();

// The pieces, for tests that want only some of them: the display entries; debug output and
// break with the priority lock; the sound, decoder and memory back-ends.
void installSdlDisplay();
void installPosixServices();
void installAudioBackends();
