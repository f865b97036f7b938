// The null and capture sound devices: a device clock of periods, an eventfd for wake-ups, and,
// for capture, a log of every frame handed over.
#include "platform/null/null_device.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

struct AudioStream {
    uint32_t framesPerSecond = 48000;
    uint32_t periodFrames = 240;
    uint32_t bufferFrames = 480;
    bool paced = true;
    bool capture = false;
    int wakeFd = -1;
    std::vector<float> buffer;  // what getBuffer hands out

    std::mutex lock;  // the test thread and the audio thread both touch the counters and logs
    uint64_t written = 0;   // frames handed over
    uint64_t consumed = 0;  // frames played, never more than written
    bool started = false;
    int64_t nextDeadline = 0;  // monotonic nanoseconds of the next period
    std::vector<float> captured;
    std::vector<CaptureRelease> releases;
};

namespace {

CaptureSettings captureSettings;
std::mutex settingsLock;

int64_t monotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t periodNanoseconds(const AudioStream& s)
{
    return int64_t(s.periodFrames) * 1000000000 / s.framesPerSecond;
}

AudioStream* openStream(uint32_t framesPerSecond, bool capture, std::string& error)
{
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        error = std::string("eventfd: ") + std::strerror(errno);
        return nullptr;
    }
    auto* s = new AudioStream;
    s->framesPerSecond = framesPerSecond;
    s->wakeFd = fd;
    s->capture = capture;
    if (capture) {
        std::lock_guard<std::mutex> guard(settingsLock);
        s->periodFrames = std::max<uint32_t>(1, captureSettings.periodFrames);
        s->bufferFrames = std::max(s->periodFrames, captureSettings.bufferFrames);
        s->paced = captureSettings.paced;
    } else {
        s->periodFrames = framesPerSecond / 200;  // 5 ms, like the ALSA low-latency period
        s->bufferFrames = s->periodFrames * 2;
    }
    s->buffer.assign(size_t(s->bufferFrames) * 2, 0.0f);
    return s;
}

AudioStream* openNull(uint32_t framesPerSecond, std::string& error)
{
    return openStream(framesPerSecond, false, error);
}
AudioStream* openCapture(uint32_t framesPerSecond, std::string& error)
{
    return openStream(framesPerSecond, true, error);
}

uint32_t bufferFrames(AudioStream* s) { return s->bufferFrames; }
uint32_t periodFrames(AudioStream* s) { return s->periodFrames; }

void start(AudioStream* s)
{
    std::lock_guard<std::mutex> guard(s->lock);
    s->started = true;
    s->nextDeadline = monotonicNanoseconds() + periodNanoseconds(*s);
    // The first wait returns at once: like a real device, an empty buffer wants data.
    const uint64_t one = 1;
    (void)!write(s->wakeFd, &one, sizeof one);
}

void stop(AudioStream* s)
{
    std::lock_guard<std::mutex> guard(s->lock);
    s->started = false;
}

void wake(AudioStream* s)
{
    const uint64_t one = 1;
    (void)!write(s->wakeFd, &one, sizeof one);
}

// Plays the periods that have passed on the clock; the caller holds the lock.
void playElapsedPeriods(AudioStream* s, int64_t now)
{
    if (!s->started || now < s->nextDeadline) return;
    const int64_t period = periodNanoseconds(*s);
    const int64_t periods = 1 + (now - s->nextDeadline) / period;
    s->consumed = std::min(s->written, s->consumed + uint64_t(periods) * s->periodFrames);
    s->nextDeadline += periods * period;
}

bool wait(AudioStream* s)
{
    for (;;) {
        int timeout = -1;
        if (s->paced) {
            std::lock_guard<std::mutex> guard(s->lock);
            if (s->started) {
                const int64_t left = s->nextDeadline - monotonicNanoseconds();
                timeout = left <= 0 ? 0 : int((left + 999999) / 1000000);
            }
        }
        pollfd fd = {s->wakeFd, POLLIN, 0};
        const int ready = poll(&fd, 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (ready > 0) {
            uint64_t count;
            (void)!read(s->wakeFd, &count, sizeof count);  // auto-reset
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

uint32_t padding(AudioStream* s)
{
    std::lock_guard<std::mutex> guard(s->lock);
    if (s->paced) playElapsedPeriods(s, monotonicNanoseconds());
    return uint32_t(s->written - s->consumed);
}

float* getBuffer(AudioStream* s, uint32_t frames)
{
    // The audio core never asks for more than the free space, which is at most the buffer.
    return s->buffer.data();
}

void releaseBuffer(AudioStream* s, uint32_t frames, bool silent)
{
    frames = std::min(frames, s->bufferFrames);
    std::lock_guard<std::mutex> guard(s->lock);
    s->written += frames;
    if (!s->capture) return;
    if (silent) s->captured.insert(s->captured.end(), size_t(frames) * 2, 0.0f);
    else s->captured.insert(s->captured.end(), s->buffer.begin(), s->buffer.begin() + size_t(frames) * 2);
    s->releases.push_back({frames, silent});
}

void closeStream(AudioStream* s)
{
    close(s->wakeFd);
    delete s;
}

} // namespace

extern const AudioDeviceOps nullAudioDevice = {
    "null", openNull, bufferFrames, start, stop, wait, wake, padding, getBuffer, releaseBuffer,
    closeStream, nullptr, nullptr, periodFrames,
};

extern const AudioDeviceOps captureAudioDevice = {
    "capture", openCapture, bufferFrames, start, stop, wait, wake, padding, getBuffer, releaseBuffer,
    closeStream, nullptr, nullptr, periodFrames,
};

void setCaptureSettings(const CaptureSettings& settings)
{
    std::lock_guard<std::mutex> guard(settingsLock);
    captureSettings = settings;
}

void captureConsume(AudioStream* s, uint32_t frames)
{
    {
        std::lock_guard<std::mutex> guard(s->lock);
        s->consumed = std::min(s->written, s->consumed + frames);
    }
    wake(s);
}

std::vector<float> takeCapturedSamples(AudioStream* s)
{
    std::lock_guard<std::mutex> guard(s->lock);
    std::vector<float> taken;
    taken.swap(s->captured);
    return taken;
}

std::vector<CaptureRelease> takeCaptureReleases(AudioStream* s)
{
    std::lock_guard<std::mutex> guard(s->lock);
    std::vector<CaptureRelease> taken;
    taken.swap(s->releases);
    return taken;
}
