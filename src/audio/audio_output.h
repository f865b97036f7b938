// The audio output: one device stream, a byte ring mapped twice back to back, and the audio
// thread that copies from the ring to the device whenever the device wants data. The main
// thread writes into the ring once per step through beginWrite and commitWrite; what it wrote
// but the audio thread has not claimed yet may be rewritten, so that changes are heard soon
// rather than after everything queued. A feed keeps one device buffer past the read position
// and writes the rest anew. Sound effects go further: they are
// added into that kept part too (beginKeptWrite), under the lock, so that they are heard after
// the device's queue and one period.
//
// A feed lays its run out in a buffer of its own and copies it into the ring at commitWrite,
// under the lock. Until then the audio thread goes on playing what the previous feed queued
// beyond the kept part: the main thread is an ordinary thread, and on a loaded machine it can
// lose its processor for longer than the kept part lasts in the middle of a feed. The copy
// leaves out whatever the audio thread has taken meanwhile; that was the same music. So the
// kept part need not outlast a stalled feed.
//
// The device's queue adapts, as a desktop sound server's does: where the device allows it, the
// audio thread keeps only about 40 ms queued, and doubles that (up to the whole device buffer)
// whenever it finds less than one period left, that is, when it was nearly too late.
//
// The two ring views alias the same memory and the compiler does not know it: every access
// across the views sits behind the atomics and the lock that publish the counters. Code that
// writes through one view and reads through the other on one thread needs a
// std::atomic_signal_fence between the two.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/priority_mutex.h"

struct AudioDeviceOps;
struct AudioStream;
struct MirrorMemoryOps;

// The stream format: interleaved stereo 32-bit float at 48000 frames per second.
struct AudioFormat {
    uint16_t channels = 2;
    uint32_t framesPerSecond = 48000;
    uint32_t bytesPerSecond = 384000;
    uint16_t blockAlign = 8;  // bytes per frame
    uint16_t bitsPerSample = 32;
};

struct AudioOutput {
    const AudioDeviceOps* device = nullptr;
    AudioStream* stream = nullptr;
    std::thread thread;
    std::atomic<uint32_t> stopFlag{0};
    const MirrorMemoryOps* memory = nullptr;
    uint8_t* ringView = nullptr;
    uint8_t* ringMirror = nullptr;  // ringView + ringSize
    AudioFormat mixFormat;
    // The frames the audio thread keeps queued in the device (its fill target), times 8. Grows
    // on the audio thread, read by the main thread.
    std::atomic<uint32_t> deviceBufferBytes{0};
    uint32_t periodBytes = 0;  // the device's period, times 8
    uint32_t ringSize = 0;  // R, a power of two

    // Audio thread only: the fill target in frames, whether it adapts, and whether the device
    // has been handed data since it started (before that an empty queue is no warning).
    uint32_t fillTarget = 0;
    bool adaptiveFill = false;
    bool primed = false;
    // How often the fill target grew; for benchmarks.
    std::atomic<uint32_t> fillGrowths{0};

    // Guards framesPlayed, committedEnd and a feed's move of writePos. Priority-inheriting: the
    // real-time audio thread must never wait on an ordinary main thread that lost its processor.
    PriorityMutex lock;
    // Frames handed to the device, silence included, since the main thread last took them.
    uint32_t framesPlayed = 0;
    // Byte counters, modulo 2^32: readPos <= committedEnd <= writePos <= readPos + R.
    std::atomic<uint32_t> readPos{0};  // everything before it has been copied to the device
    uint32_t committedEnd = 0;         // the data before it is never rewritten by a feed
    std::atomic<uint32_t> writePos{0}; // the end of the data written so far
    // The end of what the audio thread claimed at its last pass (guarded by the lock): from
    // readPos to here it may be copying now, outside the lock.
    uint32_t claimedEnd = 0;
    // Bytes kept by the previous beginWrite (main thread only).
    uint32_t lastKept = 0;
    // Main thread only: where the run that beginWrite offered begins in the ring (a byte
    // counter), and the buffer it is laid out in until commitWrite copies it into the ring.
    uint32_t runStart = 0;
    std::vector<float> runBuffer;
};

// The process's audio output.
extern AudioOutput audioOutput;

// What beginWrite offers: frameLimit frames may be written at destination as one run, which
// commitWrite places at byte counter `position` of the ring (destination is not in the ring:
// the frames there before are the previous feed's, still playable meanwhile). framesPlayed is
// the device's count since the previous call, and keptChange how many frames longer (or
// shorter) the kept part is than at that call. A track that moves on by framesPlayed +
// keptChange writes, at destination, the frame that follows the ones kept before it: the kept
// part is one device buffer in steady play (keptChange 0), but it starts empty and shrinks when the
// feed was late and the ring ran low.
struct WriteWindow {
    float* destination = nullptr;
    uint32_t frameLimit = 0;
    uint32_t framesPlayed = 0;
    int32_t keptChange = 0;
    uint32_t position = 0;  // the ring's byte counter for destination's first frame
};

// The part of the kept frames that may still be added to: from one device period past readPos
// (or from the end of what the audio thread is copying, when that is further) to the start of
// the run that beginWrite offered. Call it between beginWrite and commitWrite. beginKeptWrite
// takes the ring's lock and endKeptWrite gives it back, so the audio thread claims none of
// these frames until they are complete; `frames` may be 0. Write nothing but additions here:
// these frames already hold the music.
struct KeptWindow {
    float* destination = nullptr;
    uint32_t position = 0;  // byte counter of destination; where a sound started now begins
    uint32_t frames = 0;
};
KeptWindow beginKeptWrite(AudioOutput& out);
void endKeptWrite(AudioOutput& out);

// The fill target the device starts with where it adapts (in frames at 48 kHz): about 40 ms,
// rounded up to whole periods and at least two of them.
inline constexpr uint32_t initialFillFrames = 1920;

// beginWrite offers at most framesPerSecond / feedAheadDivisor frames: half a second. Only the
// kept part (one device buffer) is final, so this costs no latency; it is how long the main
// thread may go without a feed before the device runs dry. A tenth of a second is too short for
// a frame loop under software rendering, where one frame can take more than 100 ms.
inline constexpr uint32_t feedAheadDivisor = 2;

// The bytes a feed keeps past the read position: the device's whole queue.
uint32_t keptBytes(const AudioOutput& out);

// The smallest power of two at least max(bytesPerSecond, 65536).
uint32_t ringSizeFor(const AudioFormat& format);

// Opens platform.audioDevice (else, with one line on the debug output,
// platform.fallbackAudioDevice), maps the ring and starts the audio thread. Without a device or a
// ring it says so on the debug output and leaves the output stopped: beginWrite then offers
// nothing.
void startAudio(AudioOutput& out);
// Ends the thread promptly, whether or not the device still signals, and frees stream and ring.
void stopAudio(AudioOutput& out);

// Maps the ring of ringSizeFor(out.mixFormat) bytes through `memory`, and allocates the feed's
// run buffer; false on failure.
bool mapRing(AudioOutput& out, const MirrorMemoryOps* memory);
void unmapRing(AudioOutput& out);

WriteWindow beginWrite(AudioOutput& out);
// Copies the first `frames` frames of the run into the ring, except those the audio thread
// has taken from the ring since beginWrite, and makes them the end of what is queued.
void commitWrite(AudioOutput& out, uint32_t frames);

// One pass of the audio thread's loop after a wake-up: claims what is queued (at most the
// free part of the fill target), copies it to the device, or hands over silence when nothing
// is queued. An adaptive fill target doubles first when less than a period is left queued.
void serviceDevice(AudioOutput& out, uint32_t bufferFrames);
// The fill target for a device of these sizes: initialFillFrames rounded up to whole periods,
// at least two periods, at most the buffer.
uint32_t initialFillTarget(uint32_t periodFrames, uint32_t bufferFrames);
// The audio thread's body: real-time class, start, wait and service until the stop flag.
void runAudioThread(AudioOutput& out);

// The same operations on the process's output.
void startAudio();
void stopAudio();
WriteWindow beginWrite();
void commitWrite(uint32_t frames);
