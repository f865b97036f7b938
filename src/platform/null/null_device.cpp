// The null sound device: a device clock of periods of 5 ms, two of them buffered, and the
// wake event for the audio thread's waits.
#include "platform/null/null_device.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/posix/wake_event.h"

namespace {

struct NullStream : AudioStream {
    uint32_t framesPerSecond = 48000;
    uint32_t periodFrames = 240;
    uint32_t bufferFrames = 480;
    WakeEvent wake;
    std::vector<float> buffer;  // what getBuffer hands out

    std::mutex lock;  // the main thread (padding through the audio core) and the audio thread
    uint64_t written = 0;   // frames handed over
    uint64_t consumed = 0;  // frames played, never more than written
    bool started = false;
    int64_t nextDeadline = 0;  // monotonic nanoseconds of the next period
};

NullStream* own(AudioStream* stream) { return static_cast<NullStream*>(stream); }

int64_t monotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t periodNanoseconds(const NullStream& s)
{
    return int64_t(s.periodFrames) * 1000000000 / s.framesPerSecond;
}

AudioStream* openStream(uint32_t framesPerSecond, std::string& error)
{
    auto* s = new NullStream;
    if (!openWakeEvent(s->wake, error)) {
        delete s;
        return nullptr;
    }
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
    s->nextDeadline = monotonicNanoseconds() + periodNanoseconds(*s);
    // The first wait returns at once: like a real device, an empty buffer wants data.
    signalWakeEvent(s->wake);
}

void stop(AudioStream* stream)
{
    NullStream* s = own(stream);
    std::lock_guard<std::mutex> guard(s->lock);
    s->started = false;
}

void wake(AudioStream* stream) { signalWakeEvent(own(stream)->wake); }

// Plays the periods that have passed on the clock; the caller holds the lock.
void playElapsedPeriods(NullStream* s, int64_t now)
{
    if (!s->started || now < s->nextDeadline) return;
    const int64_t period = periodNanoseconds(*s);
    const int64_t periods = 1 + (now - s->nextDeadline) / period;
    s->consumed = std::min(s->written, s->consumed + uint64_t(periods) * s->periodFrames);
    s->nextDeadline += periods * period;
}

bool wait(AudioStream* stream)
{
    NullStream* s = own(stream);
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard<std::mutex> guard(s->lock);
            if (s->started) {
                const int64_t left = s->nextDeadline - monotonicNanoseconds();
                timeout = left <= 0 ? 0 : int((left + 999999) / 1000000);
            }
        }
        pollfd fd = {s->wake.fd, POLLIN, 0};
        const int ready = poll(&fd, 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (ready > 0) {
            takeWakeSignals(s->wake);
            return true;
        }
        std::lock_guard<std::mutex> guard(s->lock);
        const int64_t now = monotonicNanoseconds();
        if (now >= s->nextDeadline) {
            playElapsedPeriods(s, now);
            return true;
        }
    }
}

uint32_t padding(AudioStream* stream)
{
    NullStream* s = own(stream);
    std::lock_guard<std::mutex> guard(s->lock);
    playElapsedPeriods(s, monotonicNanoseconds());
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

void closeStream(AudioStream* stream)
{
    NullStream* s = own(stream);
    closeWakeEvent(s->wake);
    delete s;
}

} // namespace

extern const AudioDeviceOps nullAudioDevice = {
    "null", openStream, bufferFrames, start, stop, wait, wake, padding, getBuffer, releaseBuffer,
    closeStream, nullptr, nullptr, periodFrames,
};
