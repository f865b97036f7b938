// The null sound device: a device clock of periods of 5 ms, two of them buffered, and the
// wake event for the audio thread's waits. Only the standard library's clock, mutex and
// condition variable are used, so Linux and Windows share it.
#include "platform/null/null_device.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct NullStream : AudioStream {
    uint32_t framesPerSecond = 48000;
    uint32_t periodFrames = 240;
    uint32_t bufferFrames = 480;
    std::vector<float> buffer;  // what getBuffer hands out

    std::mutex lock;  // the main thread (padding through the audio core) and the audio thread
    std::condition_variable woken;
    bool wakePending = false;  // an auto-reset event: one wait takes every signal given before
    uint64_t written = 0;      // frames handed over
    uint64_t consumed = 0;     // frames played, never more than written
    bool started = false;
    Clock::time_point nextDeadline;  // the end of the period being played
};

NullStream* own(AudioStream* stream) { return static_cast<NullStream*>(stream); }

Clock::duration periodLength(const NullStream& s)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
        int64_t(s.periodFrames) * 1000000000 / s.framesPerSecond));
}

AudioStream* openStream(uint32_t framesPerSecond, std::string& error)
{
    auto* s = new NullStream;
    s->framesPerSecond = framesPerSecond;
    s->periodFrames = framesPerSecond / 200;  // 5 ms, like the ALSA low-latency period
    s->bufferFrames = s->periodFrames * 2;
    s->buffer.assign(size_t(s->bufferFrames) * 2, 0.0f);
    return s;
}

uint32_t bufferFrames(AudioStream* stream) { return own(stream)->bufferFrames; }
uint32_t periodFrames(AudioStream* stream) { return own(stream)->periodFrames; }

void start(AudioStream* stream)
{
    NullStream* s = own(stream);
    std::lock_guard<std::mutex> guard(s->lock);
    s->started = true;
    s->nextDeadline = Clock::now() + periodLength(*s);
    // The first wait returns at once: like a real device, an empty buffer wants data.
    s->wakePending = true;
    s->woken.notify_all();
}

void stop(AudioStream* stream)
{
    NullStream* s = own(stream);
    std::lock_guard<std::mutex> guard(s->lock);
    s->started = false;
}

void wake(AudioStream* stream)
{
    NullStream* s = own(stream);
    std::lock_guard<std::mutex> guard(s->lock);
    s->wakePending = true;
    s->woken.notify_all();
}

// Plays the periods that have passed on the clock; the caller holds the lock.
void playElapsedPeriods(NullStream* s, Clock::time_point now)
{
    if (!s->started || now < s->nextDeadline) return;
    const Clock::duration period = periodLength(*s);
    const int64_t periods = 1 + (now - s->nextDeadline) / period;
    s->consumed = std::min(s->written, s->consumed + uint64_t(periods) * s->periodFrames);
    s->nextDeadline += periods * period;
}

bool wait(AudioStream* stream)
{
    NullStream* s = own(stream);
    std::unique_lock<std::mutex> guard(s->lock);
    for (;;) {
        if (s->wakePending) {
            s->wakePending = false;
            return true;
        }
        if (!s->started) {
            s->woken.wait(guard);
            continue;
        }
        const Clock::time_point deadline = s->nextDeadline;
        if (Clock::now() >= deadline) {
            playElapsedPeriods(s, Clock::now());
            return true;
        }
        s->woken.wait_until(guard, deadline);
    }
}

uint32_t padding(AudioStream* stream)
{
    NullStream* s = own(stream);
    std::lock_guard<std::mutex> guard(s->lock);
    playElapsedPeriods(s, Clock::now());
    return uint32_t(s->written - s->consumed);
}

float* getBuffer(AudioStream* stream, uint32_t frames)
{
    // The audio core never asks for more than the free space, which is at most the buffer.
    return own(stream)->buffer.data();
}

void releaseBuffer(AudioStream* stream, uint32_t frames, bool silent)
{
    NullStream* s = own(stream);
    frames = std::min(frames, s->bufferFrames);
    std::lock_guard<std::mutex> guard(s->lock);
    s->written += frames;
}

void closeStream(AudioStream* stream) { delete own(stream); }

} // namespace

extern const AudioDeviceOps nullAudioDevice = {
    "null", openStream, bufferFrames, start, stop, wait, wake, padding, getBuffer, releaseBuffer,
    closeStream, nullptr, nullptr, periodFrames,
};
