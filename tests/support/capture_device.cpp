// The capture sound device: a device clock of periods, a wake flag under a condition
// variable (auto-reset like a device's event), and a log of every frame handed over.
#include "support/capture_device.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct CaptureStream : AudioStream {
    uint32_t framesPerSecond = 48000;
    uint32_t periodFrames = 240;
    uint32_t bufferFrames = 480;
    bool paced = false;
    std::vector<float> buffer;  // what getBuffer hands out

    std::mutex lock;  // the test thread and the audio thread both touch the counters and logs
    std::condition_variable woken;
    bool wakePending = false;  // a wake given and not yet taken by a wait
    uint64_t written = 0;      // frames handed over
    uint64_t consumed = 0;     // frames played, never more than written
    bool started = false;
    std::chrono::steady_clock::time_point nextDeadline{};  // of the next period
    std::vector<float> captured;
    std::vector<CaptureRelease> releases;
};

CaptureStream* own(AudioStream* stream) { return static_cast<CaptureStream*>(stream); }

using Clock = std::chrono::steady_clock;

CaptureSettings captureSettings;
std::mutex settingsLock;

Clock::duration period(const CaptureStream& s)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
        int64_t(s.periodFrames) * 1000000000 / s.framesPerSecond));
}

AudioStream* openCapture(uint32_t framesPerSecond, std::string& error)
{
    auto* s = new CaptureStream;
    s->framesPerSecond = framesPerSecond;
    {
        std::lock_guard<std::mutex> guard(settingsLock);
        s->periodFrames = std::max<uint32_t>(1, captureSettings.periodFrames);
        s->bufferFrames = std::max(s->periodFrames, captureSettings.bufferFrames);
        s->paced = captureSettings.paced;
    }
    s->buffer.assign(size_t(s->bufferFrames) * 2, 0.0f);
    return s;
}

uint32_t bufferFrames(AudioStream* stream) { return own(stream)->bufferFrames; }
uint32_t periodFrames(AudioStream* stream) { return own(stream)->periodFrames; }

// Sets the wake flag and releases a waiter; the caller holds the lock.
void signal(CaptureStream* s)
{
    s->wakePending = true;
    s->woken.notify_all();
}

void start(AudioStream* stream)
{
    CaptureStream* s = own(stream);
    std::lock_guard<std::mutex> guard(s->lock);
    s->started = true;
    s->nextDeadline = Clock::now() + period(*s);
    // The first wait returns at once: like a real device, an empty buffer wants data.
    signal(s);
}

void stop(AudioStream* stream)
{
    CaptureStream* s = own(stream);
    std::lock_guard<std::mutex> guard(s->lock);
    s->started = false;
}

void wake(AudioStream* stream)
{
    CaptureStream* s = own(stream);
    std::lock_guard<std::mutex> guard(s->lock);
    signal(s);
}

// Plays the periods that have passed on the clock; the caller holds the lock.
void playElapsedPeriods(CaptureStream* s, Clock::time_point now)
{
    if (!s->started || now < s->nextDeadline) return;
    const Clock::duration p = period(*s);
    const int64_t periods = 1 + (now - s->nextDeadline) / p;
    s->consumed = std::min(s->written, s->consumed + uint64_t(periods) * s->periodFrames);
    s->nextDeadline += periods * p;
}

bool wait(AudioStream* stream)
{
    CaptureStream* s = own(stream);
    std::unique_lock<std::mutex> guard(s->lock);
    for (;;) {
        if (s->wakePending) {
            s->wakePending = false;
            return true;
        }
        if (s->paced && s->started) {
            if (Clock::now() >= s->nextDeadline) {
                playElapsedPeriods(s, Clock::now());
                return true;
            }
            s->woken.wait_until(guard, s->nextDeadline);
        } else {
            s->woken.wait(guard);
        }
    }
}

uint32_t padding(AudioStream* stream)
{
    CaptureStream* s = own(stream);
    std::lock_guard<std::mutex> guard(s->lock);
    if (s->paced) playElapsedPeriods(s, Clock::now());
    return uint32_t(s->written - s->consumed);
}

float* getBuffer(AudioStream* stream, uint32_t frames)
{
    // The audio core never asks for more than the free space, which is at most the buffer.
    return own(stream)->buffer.data();
}

void releaseBuffer(AudioStream* stream, uint32_t frames, bool silent)
{
    CaptureStream* s = own(stream);
    frames = std::min(frames, s->bufferFrames);
    std::lock_guard<std::mutex> guard(s->lock);
    s->written += frames;
    if (silent) s->captured.insert(s->captured.end(), size_t(frames) * 2, 0.0f);
    else s->captured.insert(s->captured.end(), s->buffer.begin(), s->buffer.begin() + size_t(frames) * 2);
    s->releases.push_back({frames, silent});
}

void closeStream(AudioStream* stream) { delete own(stream); }

} // namespace

extern const AudioDeviceOps captureAudioDevice = {
    "capture", openCapture, bufferFrames, start, stop, wait, wake, padding, getBuffer, releaseBuffer,
    closeStream, nullptr, nullptr, periodFrames,
};

void setCaptureSettings(const CaptureSettings& settings)
{
    std::lock_guard<std::mutex> guard(settingsLock);
    captureSettings = settings;
}

void captureConsume(AudioStream* stream, uint32_t frames)
{
    CaptureStream* s = own(stream);
    std::lock_guard<std::mutex> guard(s->lock);
    s->consumed = std::min(s->written, s->consumed + frames);
    signal(s);
}

std::vector<float> takeCapturedSamples(AudioStream* stream)
{
    CaptureStream* s = own(stream);
    std::lock_guard<std::mutex> guard(s->lock);
    std::vector<float> taken;
    taken.swap(s->captured);
    return taken;
}

std::vector<CaptureRelease> takeCaptureReleases(AudioStream* stream)
{
    CaptureStream* s = own(stream);
    std::lock_guard<std::mutex> guard(s->lock);
    std::vector<CaptureRelease> taken;
    taken.swap(s->releases);
    return taken;
}
