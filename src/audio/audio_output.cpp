// The audio output: device stream, double-mapped ring and the audio thread (see the header).
#include "audio/audio_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/audio_device.h"
#include "platform/mirror_memory.h"
#include "platform/platform.h"

AudioOutput audioOutput;

namespace {

// Opens the preferred device, else the fall-back one; the first failure is worth one line,
// since the game then runs on without sound reaching anyone.
bool openDevice(AudioOutput& out)
{
    std::string error;
    const AudioDeviceOps* preferred = platform.audioDevice;
    if (preferred && preferred->open) {
        out.stream = preferred->open(out.mixFormat.framesPerSecond, error);
        if (out.stream) {
            out.device = preferred;
            return true;
        }
        debugLine("korvantide: no sound device (%s); the music plays to a silent device\n",
                  error.c_str());
    }
    const AudioDeviceOps* fallback = platform.fallbackAudioDevice;
    if (fallback && fallback->open) {
        error.clear();
        out.stream = fallback->open(out.mixFormat.framesPerSecond, error);
        if (out.stream) {
            out.device = fallback;
            return true;
        }
    }
    debugLine("korvantide: no sound output%s%s; the game runs without music\n",
              error.empty() ? "" : ": ", error.c_str());
    return false;
}

void resetOutput(AudioOutput& out)
{
    out.device = nullptr;
    out.stream = nullptr;
    out.stopFlag.store(0);
    out.memory = nullptr;
    out.ringView = nullptr;
    out.ringMirror = nullptr;
    out.mixFormat = AudioFormat{};
    out.deviceBufferBytes = 0;
    out.ringSize = 0;
    out.framesPlayed = 0;
    out.readPos.store(0);
    out.committedEnd = 0;
    out.writePos.store(0);
    out.lastKept = 0;
}

} // namespace

uint32_t ringSizeFor(const AudioFormat& format)
{
    const uint32_t least = std::max<uint32_t>(format.bytesPerSecond, 65536);
    uint32_t size = 65536;
    while (size < least) size <<= 1;
    return size;
}

bool mapRing(AudioOutput& out, const MirrorMemoryOps* memory)
{
    if (!memory || !memory->map) return false;
    const uint32_t size = ringSizeFor(out.mixFormat);
    uint8_t* view = memory->map(size);
    if (!view) return false;
    out.memory = memory;
    out.ringSize = size;
    out.ringView = view;
    out.ringMirror = view + size;
    return true;
}

void unmapRing(AudioOutput& out)
{
    if (out.ringView && out.memory && out.memory->unmap) out.memory->unmap(out.ringView, out.ringSize);
    out.ringView = nullptr;
    out.ringMirror = nullptr;
}

void startAudio(AudioOutput& out)
{
    resetOutput(out);
    // The process's output is built before the platform is installed; no thread uses the lock
    // yet, so it can take the platform's priority lock now.
    out.lock.useInstalledLock();
    if (!openDevice(out)) return;
    out.deviceBufferBytes = out.device->bufferFrames(out.stream) * out.mixFormat.blockAlign;
    if (!mapRing(out, platform.mirrorMemory)) {
        debugLine("korvantide: cannot map the audio ring; the game runs without music\n");
        out.device->close(out.stream);
        resetOutput(out);
        return;
    }
    try {
        out.thread = std::thread(runAudioThread, std::ref(out));
    } catch (const std::system_error& e) {
        debugLine("korvantide: cannot start the audio thread (%s); the game runs without music\n",
                  e.what());
        out.device->close(out.stream);
        unmapRing(out);
        resetOutput(out);
    }
}

void stopAudio(AudioOutput& out)
{
    if (out.thread.joinable()) {
        // The thread reads the flag after every wake-up; waking it ourselves makes the stop
        // prompt even when the device has stopped signalling.
        out.stopFlag.exchange(1);
        out.device->wake(out.stream);
        out.thread.join();
    }
    if (out.stream) out.device->close(out.stream);
    out.stream = nullptr;
    out.device = nullptr;
    unmapRing(out);
}

void runAudioThread(AudioOutput& out)
{
    const AudioDeviceOps& device = *out.device;
    if (device.enterRealtime) device.enterRealtime();
    const uint32_t bufferFrames = device.bufferFrames(out.stream);
    device.start(out.stream);
    if (device.wait(out.stream)) {
        for (;;) {
            if (out.stopFlag.exchange(0) != 0) break;
            serviceDevice(out, bufferFrames);
            if (!device.wait(out.stream)) break;
        }
    }
    device.stop(out.stream);
    if (device.leaveRealtime) device.leaveRealtime();
}

void serviceDevice(AudioOutput& out, uint32_t bufferFrames)
{
    const AudioDeviceOps& device = *out.device;
    const uint32_t blockAlign = out.mixFormat.blockAlign;
    const uint32_t padding = device.padding(out.stream);
    const uint32_t available = padding < bufferFrames ? bufferFrames - padding : 0;
    float* target = device.getBuffer(out.stream, available);

    // Only the audio thread moves readPos, so its own relaxed view of it is current.
    const uint32_t readPos = out.readPos.load(std::memory_order_relaxed);
    uint32_t n, released;
    {
        std::lock_guard<PriorityMutex> guard(out.lock);
        const uint32_t queued = (out.writePos.load(std::memory_order_acquire) - readPos) / blockAlign;
        n = std::min(queued, available);
        out.committedEnd = readPos + n * blockAlign;
        released = n > 0 ? n : available;
        // Silence moves no counter but the clock: it is counted with the decision to play it.
        if (n == 0) out.framesPlayed += released;
    }
    if (n > 0) {
        // One contiguous run: past the end of the first view it continues in the mirror.
        std::memcpy(target, out.ringView + (readPos & (out.ringSize - 1)), size_t(n) * blockAlign);
        // readPos and framesPlayed move together: a feed that runs during the copy sees neither,
        // and so lays the track out from the same point as the frames it still keeps.
        std::lock_guard<PriorityMutex> guard(out.lock);
        out.readPos.fetch_add(n * blockAlign, std::memory_order_release);
        out.framesPlayed += released;
    }
    device.releaseBuffer(out.stream, released, n == 0);
}

WriteWindow beginWrite(AudioOutput& out)
{
    WriteWindow window;
    if (!out.ringView) return window;
    const uint32_t blockAlign = out.mixFormat.blockAlign;
    uint32_t kept;
    {
        std::lock_guard<PriorityMutex> guard(out.lock);
        const uint32_t readPos = out.readPos.load(std::memory_order_acquire);
        const uint32_t writePos = out.writePos.load(std::memory_order_relaxed);
        kept = out.committedEnd - readPos;
        if (kept < out.deviceBufferBytes) {
            kept = std::min(out.deviceBufferBytes, writePos - readPos);
            out.committedEnd = readPos + kept;
        }
        // What was written past the committed end is dropped and written again.
        out.writePos.store(out.committedEnd, std::memory_order_relaxed);
        window.framesPlayed = out.framesPlayed;
        out.framesPlayed = 0;
    }
    window.keptChange = (int32_t(kept) - int32_t(out.lastKept)) / int32_t(blockAlign);
    out.lastKept = kept;
    const uint32_t writePos = out.writePos.load(std::memory_order_relaxed);
    window.destination = reinterpret_cast<float*>(out.ringView + (writePos & (out.ringSize - 1)));
    window.frameLimit = std::min(out.mixFormat.framesPerSecond / feedAheadDivisor, (out.ringSize - kept) / blockAlign);
    return window;
}

void commitWrite(AudioOutput& out, uint32_t frames)
{
    out.writePos.fetch_add(frames * out.mixFormat.blockAlign, std::memory_order_release);
}

void startAudio() { startAudio(audioOutput); }
void stopAudio() { stopAudio(audioOutput); }
WriteWindow beginWrite() { return beginWrite(audioOutput); }
void commitWrite(uint32_t frames) { commitWrite(audioOutput, frames); }
