// The ALSA sound device. Opens "default" for stereo float at the requested rate: first with the
// smallest period the device allows, but not below about 5 ms, and a buffer of about 40 ms;
// when the device refuses that, with its default period and buffer. The low-latency buffer
// grows when the audio core asks (setFillTarget), up to about 160 ms: the stream is set up
// again with the longer buffer, which drops the little that was still queued. A longer buffer
// is set up anew rather than filled in part, because a sound server's plugin takes the
// buffer's length as its own stream's and, filled only in part, stops asking for data for
// 50 ms at a time. Written non-blocking; the audio thread waits on the device's poll
// descriptors together with the wake event. Underruns are recovered from and counted; the
// stream restarts once its buffer is full again.
#include "platform/alsa/alsa_device.h"

#include <alsa/asoundlib.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/posix/wake_event.h"

namespace {

struct AlsaStream : AudioStream {
    snd_pcm_t* pcm = nullptr;
    uint32_t periodFrames = 0;
    uint32_t bufferFrames = 0;  // the buffer as set up now
    uint32_t maxFrames = 0;     // the most it may grow to
    bool adaptive = false;      // the low-latency set-up worked, so the buffer may grow
    uint32_t rate = 0;
    WakeEvent wake;
    std::vector<pollfd> fds;  // the device's descriptors, then the wake event's
    std::vector<float> staging;
    std::atomic<uint64_t> underruns{0};
    std::atomic<uint64_t> droppedFrames{0};
    std::atomic<uint64_t> unsignalledWakes{0};
};

AlsaStream* own(AudioStream* stream) { return static_cast<AlsaStream*>(stream); }

// ALSA prints its own errors to stderr; the caller reports a failure in one line instead.
void quietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// The audio thread is time-critical work: ask for FIFO scheduling above ordinary threads. A
// refusal (no privilege, no rtkit grant) leaves it an ordinary thread.
void enterRealtime()
{
    sched_param param{};
    param.sched_priority = std::min(sched_get_priority_min(SCHED_FIFO) + 9, sched_get_priority_max(SCHED_FIFO));
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

void leaveRealtime()
{
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

// Sets the hardware parameters: with `bufferFrames` 0 the device's defaults, else the smallest
// period the device allows but not below 5 ms, and a buffer near `bufferFrames` of at least two
// periods. Setting them prepares the stream anew.
bool configure(snd_pcm_t* pcm, uint32_t rate, uint32_t bufferFrames, std::string& error)
{
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err >= 0) err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0) err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_FLOAT_LE);
    if (err >= 0) err = snd_pcm_hw_params_set_channels(pcm, hw, 2);
    if (err >= 0) err = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
    if (err >= 0) err = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0);
    if (err >= 0 && bufferFrames > 0) {
        snd_pcm_uframes_t smallest = 0;
        int dir = 0;
        err = snd_pcm_hw_params_get_period_size_min(hw, &smallest, &dir);
        snd_pcm_uframes_t period = std::max<snd_pcm_uframes_t>(smallest, rate / 200);
        if (err >= 0) err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
        snd_pcm_uframes_t buffer = std::max<snd_pcm_uframes_t>(period * 2, bufferFrames);
        if (err >= 0) err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
    }
    if (err >= 0) err = snd_pcm_hw_params(pcm, hw);
    if (err < 0) {
        error = snd_strerror(err);
        return false;
    }
    return true;
}

bool setSoftware(AlsaStream& s, std::string& error)
{
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    int err = snd_pcm_sw_params_current(s.pcm, sw);
    // Wake when a period is free; start once the whole buffer is queued, so that the first
    // period does not run dry.
    if (err >= 0) err = snd_pcm_sw_params_set_avail_min(s.pcm, sw, s.periodFrames);
    if (err >= 0) err = snd_pcm_sw_params_set_start_threshold(s.pcm, sw, s.bufferFrames);
    if (err >= 0) err = snd_pcm_sw_params(s.pcm, sw);
    if (err < 0) error = std::string("software parameters: ") + snd_strerror(err);
    return err >= 0;
}

// The sizes the device granted, and the descriptors to wait on (the wake event's last).
bool takeParameters(AlsaStream& s)
{
    snd_pcm_uframes_t period = 0, buffer = 0;
    snd_pcm_get_params(s.pcm, &buffer, &period);
    s.periodFrames = uint32_t(period);
    s.bufferFrames = uint32_t(buffer);
    const int count = snd_pcm_poll_descriptors_count(s.pcm);
    if (count <= 0) return false;
    s.fds.resize(size_t(count) + 1);
    snd_pcm_poll_descriptors(s.pcm, s.fds.data(), unsigned(count));
    s.fds[size_t(count)] = {s.wake.fd, POLLIN, 0};
    return true;
}

// About 40 ms to start with, and at most about 160 ms (32 periods of 5 ms). The device plays
// on from what is queued while a thread of the audio path cannot run, ours or a sound server's
// that passes the data on, so the largest buffer must outlast the longest such stop the game
// should survive (bench/README.md gives the stops measured). The audio core asks for the
// longer buffer when it finds the queue nearly empty; small periods keep the queue topped up.
constexpr uint32_t initialBufferMs = 40;
constexpr uint32_t largestBufferMs = 160;

AudioStream* openDefault(uint32_t rate, std::string& error)
{
    snd_lib_error_set_handler(quietAlsaErrors);
    snd_pcm_t* pcm = nullptr;
    // A sound-server plugin starts its own threads here; they inherit the caller's scheduling,
    // and they are on the audio path too, so open from the real-time class when it is granted.
    int oldPolicy = SCHED_OTHER;
    sched_param oldParam{};
    pthread_getschedparam(pthread_self(), &oldPolicy, &oldParam);
    enterRealtime();
    int err = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    pthread_setschedparam(pthread_self(), oldPolicy, &oldParam);
    if (err < 0) {
        error = std::string("ALSA \"default\": ") + snd_strerror(err);
        return nullptr;
    }
    auto* s = new AlsaStream;
    s->pcm = pcm;
    s->rate = rate;
    std::string reason;
    s->adaptive = configure(pcm, rate, rate * initialBufferMs / 1000, reason);
    const bool configured = s->adaptive || configure(pcm, rate, 0, reason);
    if (!configured) {
        error = "ALSA \"default\" refuses stereo float at 48000 Hz: " + reason;
    } else if (openWakeEvent(s->wake, error)) {
        // The granted sizes first: the software parameters are given in them.
        if (!takeParameters(*s)) {
            error = "ALSA \"default\": no descriptors to wait on";
        } else if (setSoftware(*s, error)) {
            s->maxFrames = s->adaptive ? std::max(s->bufferFrames, rate * largestBufferMs / 1000) : s->bufferFrames;
            // Room for the largest buffer, so that growing allocates nothing on the audio thread.
            s->staging.assign(size_t(s->maxFrames) * 2, 0.0f);
            return s;
        }
    }
    closeWakeEvent(s->wake);
    snd_pcm_close(pcm);
    delete s;
    return nullptr;
}

// The most the audio core may keep queued: the largest buffer this stream may grow to.
uint32_t bufferFrames(AudioStream* stream) { return own(stream)->maxFrames; }
uint32_t periodFrames(AudioStream* stream) { return own(stream)->periodFrames; }

// Called before the stream starts and then on the audio thread only. A longer buffer than the
// one set up is set up anew (what was queued is dropped, and the stream starts again once the
// new buffer is full); a device that refuses it keeps the one it had.
uint32_t setFillTarget(AudioStream* stream, uint32_t frames)
{
    AlsaStream* s = own(stream);
    frames = std::clamp(frames, 2 * s->periodFrames, s->maxFrames);
    if (!s->adaptive || frames <= s->bufferFrames) return s->bufferFrames;
    const uint32_t previous = s->bufferFrames;
    snd_pcm_drop(s->pcm);
    std::string ignored;
    if (!configure(s->pcm, s->rate, frames, ignored)) configure(s->pcm, s->rate, previous, ignored);
    takeParameters(*s);
    s->bufferFrames = std::min(s->bufferFrames, s->maxFrames);
    setSoftware(*s, ignored);
    return s->bufferFrames;
}

// Prepared by its parameters already (preparing again would make the pulse plugin build its
// server stream anew); it starts when the first full buffer is written.
void start(AudioStream*) {}

void stop(AudioStream* stream) { snd_pcm_drop(own(stream)->pcm); }

void wake(AudioStream* stream) { signalWakeEvent(own(stream)->wake); }

// Brings the stream back after an underrun (or a suspend); false when the device is gone.
bool recover(AlsaStream* s, int err)
{
    if (err == -EPIPE) s->underruns.fetch_add(1, std::memory_order_relaxed);
    return snd_pcm_recover(s->pcm, err, 1) >= 0;
}

bool wait(AudioStream* stream)
{
    AlsaStream* s = own(stream);
    const nfds_t deviceCount = s->fds.size() - 1;
    // A device's descriptors are not always signalled in time when a period frees (through the
    // pulse plugin now and then more than two periods late), so the thread also looks for
    // itself after two periods without a signal.
    const int lookAfterMs = std::max(1, int(s->periodFrames * 2000 / std::max(1u, s->rate)));
    for (;;) {
        const int ready = poll(s->fds.data(), s->fds.size(), lookAfterMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (ready == 0) {
            const snd_pcm_sframes_t avail = snd_pcm_avail(s->pcm);
            if (avail < 0 || avail >= snd_pcm_sframes_t(s->periodFrames)) {
                s->unsignalledWakes.fetch_add(1, std::memory_order_relaxed);
                return true;  // the service finds the space, or recovers the stream
            }
            continue;
        }
        if (s->fds[deviceCount].revents & POLLIN) {
            takeWakeSignals(s->wake);
            return true;
        }
        unsigned short events = 0;
        if (snd_pcm_poll_descriptors_revents(s->pcm, s->fds.data(), unsigned(deviceCount), &events) < 0)
            return false;
        if (events & POLLERR) {
            const snd_pcm_state_t state = snd_pcm_state(s->pcm);
            if (state == SND_PCM_STATE_XRUN) return recover(s, -EPIPE);
            if (state == SND_PCM_STATE_SUSPENDED) return recover(s, -ESTRPIPE);
            if (state == SND_PCM_STATE_DISCONNECTED) return false;
        }
        if (events & POLLOUT) return true;
    }
}

uint32_t padding(AudioStream* stream)
{
    AlsaStream* s = own(stream);
    snd_pcm_sframes_t avail = snd_pcm_avail(s->pcm);
    if (avail < 0) {
        // After an underrun the buffer is empty once recovered.
        recover(s, int(avail));
        return 0;
    }
    return avail >= snd_pcm_sframes_t(s->bufferFrames) ? 0 : s->bufferFrames - uint32_t(avail);
}

float* getBuffer(AudioStream* stream, uint32_t frames) { return own(stream)->staging.data(); }

void releaseBuffer(AudioStream* stream, uint32_t frames, bool silent)
{
    AlsaStream* s = own(stream);
    frames = std::min(frames, s->bufferFrames);
    if (silent) std::memset(s->staging.data(), 0, size_t(frames) * 2 * sizeof(float));
    const float* data = s->staging.data();
    int retries = 2;
    while (frames > 0) {
        const snd_pcm_sframes_t written = snd_pcm_writei(s->pcm, data, frames);
        if (written >= 0) {
            data += size_t(written) * 2;
            frames -= uint32_t(written);
            continue;
        }
        // -EAGAIN: the device is fuller than its padding said; the rest would block, drop it.
        if (written == -EAGAIN || retries-- == 0 || !recover(s, int(written))) {
            s->droppedFrames.fetch_add(frames, std::memory_order_relaxed);
            return;
        }
    }
}

void closeStream(AudioStream* stream)
{
    AlsaStream* s = own(stream);
    snd_pcm_close(s->pcm);
    closeWakeEvent(s->wake);
    delete s;
}

} // namespace

extern const AudioDeviceOps alsaAudioDevice = {
    "alsa", openDefault, bufferFrames, start, stop, wait, wake, padding, getBuffer, releaseBuffer,
    closeStream, enterRealtime, leaveRealtime, periodFrames, alsaDelayFrames, setFillTarget,
};

uint64_t alsaUnderruns(AudioStream* s) { return s ? own(s)->underruns.load(std::memory_order_relaxed) : 0; }
uint32_t alsaPeriodFrames(AudioStream* s) { return s ? own(s)->periodFrames : 0; }
uint64_t alsaDroppedFrames(AudioStream* s) { return s ? own(s)->droppedFrames.load(std::memory_order_relaxed) : 0; }

uint32_t alsaDelayFrames(AudioStream* s)
{
    snd_pcm_sframes_t delay = 0;
    return s && snd_pcm_delay(own(s)->pcm, &delay) == 0 && delay > 0 ? uint32_t(delay) : 0;
}

uint64_t alsaUnsignalledWakes(AudioStream* s) { return s ? own(s)->unsignalledWakes.load(std::memory_order_relaxed) : 0; }
