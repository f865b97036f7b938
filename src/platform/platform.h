// The narrow import table through which the logic reaches the operating system: window and GL
// context, messages, key query, clock, presentation, ending the process, debug output, and
// the sound, decoder and memory back-ends. The logic never names SDL, ALSA, mpg123, POSIX or
// Windows; it calls these pointers. A program (or a test) fills the table before it runs the
// logic: installNativePlatform() (platform/native.h, in the back-ends library
// korvantide_platform) gives the real back-ends of the system built for, installLinuxPlatform()
// or installWindowsPlatform(), and a test may then replace single entries, for instance the
// clock or the key query.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct AudioDeviceOps;   // platform/audio_device.h
struct DecoderOps;       // platform/decoder.h
struct MirrorMemoryOps;  // platform/mirror_memory.h
struct PriorityLockOps;  // platform/priority_mutex.h

struct Platform {
    // Switches to the full-screen display mode, opens the borderless window with the cursor
    // hidden and creates and makes current the GL 4.5 core context. On failure returns false
    // with a one-line reason in `error`.
    bool (*openDisplay)(std::string& error) = nullptr;
    // Removes every pending window message; none is acted on except that quitting or closing
    // makes the window "no longer shown".
    void (*drainMessages)() = nullptr;
    // True while the window exists and is shown.
    bool (*windowShown)() = nullptr;
    // The drawable area in pixels.
    void (*clientSize)(uint32_t& width, uint32_t& height) = nullptr;
    // Whether the key (a Windows virtual-key code) is down now or was pressed since the last
    // query of that key.
    bool (*queryKey)(int32_t virtualKey) = nullptr;
    // A steady clock in nanoseconds.
    int64_t (*clockNanoseconds)() = nullptr;
    // Lets the thread sleep for about that long (the loop's pacing).
    void (*sleepNanoseconds)(int64_t nanoseconds) = nullptr;
    // Shows the back buffer.
    void (*present)() = nullptr;
    // Asks for `interval` vertical blanks per presentation (0: present at once). False when the
    // driver refuses, as some do (Xvfb): presenting then never waits.
    bool (*setSwapInterval)(int interval) = nullptr;
    // The display's refresh rate in hertz; 0 when it is not known.
    double (*refreshRate)() = nullptr;
    // Ends the process at once with the status; nothing else runs.
    void (*endNow)(int status) = nullptr;

    // The debug output channel (stderr on Linux; on Windows the debugger's channel, and stderr
    // when there is a console) and a break into an attached debugger, which does nothing when
    // no debugger is attached. The logic's one-line reports go here (debugLine).
    void (*debugOutput)(std::string_view text) = nullptr;
    void (*debugBreak)() = nullptr;

    // Makes what was written to the file or folder at `path` survive a crash or power loss: a
    // file's data, or a folder's entries (a file just renamed into it). On failure returns
    // false with a one-line reason in `error`.
    bool (*syncToDisk)(const std::string& path, std::string& error) = nullptr;

    // Set by the program, called by the display back-end: the connection to the display is lost
    // for good (the X server went away), `reason` says so in one line. It must not return: the
    // window system's library ends the process when it does. Left null, the back-end prints
    // the reason and ends the process with status 1.
    void (*displayLost)(const std::string& reason) = nullptr;

    // Sound output: the preferred device, and the device used when that one does not open.
    const AudioDeviceOps* audioDevice = nullptr;
    const AudioDeviceOps* fallbackAudioDevice = nullptr;
    // MP3 decoding and the double mapping of the audio ring.
    const DecoderOps* decoder = nullptr;
    const MirrorMemoryOps* mirrorMemory = nullptr;
    // The priority-inheriting lock that the audio thread and the main thread share; none: an
    // ordinary mutex.
    const PriorityLockOps* priorityLock = nullptr;
};

// The table the logic calls. Before any install its entries are safe headless defaults: no
// display, a steady clock, no keys, debug output to stderr, syncing that has nothing to do, no
// sound or decoder back-end, an ordinary lock.
extern Platform platform;

// The headless defaults, also handy for tests that want a clean table.
Platform headlessPlatform();

// Writes one report line, formatted as printf does, to platform.debugOutput; the format gives
// the closing newline.
void debugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
