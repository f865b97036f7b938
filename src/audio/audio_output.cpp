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
    out.periodBytes = 0;
    out.fillTarget = 0;
    out.adaptiveFill = false;
    out.primed = false;
    out.fillGrowths.store(0);
    out.claimedEnd = 0;
    out.ringSize = 0;
    out.framesPlayed = 0;
    out.readPos.store(0);
    out.committedEnd = 0;
    out.writePos.store(0);
    out.lastKept = 0;
    out.runStart = 0;
}

} // namespace

uint32_t keptBytes(const AudioOutput& out)
{
    // The device's whole queue. Keeping only two periods of a longer queue made the Windows
    // audio engine (a queue of three periods, refilled whole at each wake-up) lose a period of
    // the music now and then under Wine.
    return out.deviceBufferBytes.load(std::memory_order_relaxed);
}

uint32_t initialFillTarget(uint32_t periodFrames, uint32_t bufferFrames)
{
    if (periodFrames == 0) return bufferFrames;
    const uint32_t periods = std::max<uint32_t>(2, (initialFillFrames + periodFrames - 1) / periodFrames);
    return std::min(bufferFrames, periods * periodFrames);
}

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
    // The longest run beginWrite offers, two samples a frame.
    out.runBuffer.assign(size_t(out.mixFormat.framesPerSecond / feedAheadDivisor) * 2, 0.0f);
    return true;
}

void unmapRing(AudioOutput& out)
{
    if (out.ringView && out.memory && out.memory->unmap) out.memory->unmap(out.ringView, out.ringSize);
    out.ringView = nullptr;
    out.ringMirror = nullptr;
    out.runBuffer = std::vector<float>();
}

void startAudio(AudioOutput& out)
{
    resetOutput(out);
    // The process's output is built before the platform is installed; no thread uses the lock
    // yet, so it can take the platform's priority lock now.
    out.lock.useInstalledLock();
    if (!openDevice(out)) return;
    const uint32_t bufferFrames = out.device->bufferFrames(out.stream);
    const uint32_t periodFrames = out.device->periodFrames ? out.device->periodFrames(out.stream) : bufferFrames;
    out.adaptiveFill = out.device->setFillTarget != nullptr;
    out.fillTarget = bufferFrames;
    if (out.adaptiveFill)
        out.fillTarget = std::min(bufferFrames, out.device->setFillTarget(out.stream, initialFillTarget(periodFrames, bufferFrames)));
    out.deviceBufferBytes = out.fillTarget * out.mixFormat.blockAlign;
    out.periodBytes = std::min(periodFrames, bufferFrames) * out.mixFormat.blockAlign;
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
    uint32_t padding = device.padding(out.stream);
    // What is left to hear: a sound server takes data from the device's queue into buffers of
    // its own, so its delay says more than the padding does.
    const uint32_t left = out.adaptiveFill && out.primed && device.delayFrames ? device.delayFrames(out.stream) : padding;
    if (out.adaptiveFill && out.primed && left * blockAlign < out.periodBytes && out.fillTarget < bufferFrames) {
        // Less than a period left: this wake-up came nearly too late, and the next one may come
        // later still. A longer queue rides it out.
        // The device may have started its queue anew, so it is asked again what it holds.
        const uint32_t granted = device.setFillTarget(out.stream, std::min(bufferFrames, out.fillTarget * 2));
        if (granted > out.fillTarget) {
            out.fillTarget = std::min(bufferFrames, granted);
            out.deviceBufferBytes.store(out.fillTarget * blockAlign, std::memory_order_relaxed);
            out.fillGrowths.fetch_add(1, std::memory_order_relaxed);
        }
        padding = device.padding(out.stream);
    }
    const uint32_t fill = out.adaptiveFill ? out.fillTarget : bufferFrames;
    const uint32_t available = padding < fill ? fill - padding : 0;
    float* target = device.getBuffer(out.stream, available);

    // Only the audio thread moves readPos, so its own relaxed view of it is current.
    const uint32_t readPos = out.readPos.load(std::memory_order_relaxed);
    uint32_t n, released;
    {
        std::lock_guard<PriorityMutex> guard(out.lock);
        const uint32_t queued = (out.writePos.load(std::memory_order_acquire) - readPos) / blockAlign;
        n = std::min(queued, available);
        out.committedEnd = readPos + n * blockAlign;
        out.claimedEnd = out.committedEnd;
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
    if (released > 0) out.primed = true;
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
        const uint32_t keep = keptBytes(out);
        kept = out.committedEnd - readPos;
        if (kept < keep) {
            kept = std::min(keep, writePos - readPos);
            out.committedEnd = readPos + kept;
        }
        // What was written past the committed end is written again from here; until
        // commitWrite it stays queued, so that a feed that loses its processor halfway does not
        // leave the audio thread with only the kept part.
        out.runStart = out.committedEnd;
        window.framesPlayed = out.framesPlayed;
        out.framesPlayed = 0;
    }
    window.keptChange = (int32_t(kept) - int32_t(out.lastKept)) / int32_t(blockAlign);
    out.lastKept = kept;
    window.position = out.runStart;
    window.destination = out.runBuffer.data();
    window.frameLimit = std::min({out.mixFormat.framesPerSecond / feedAheadDivisor, (out.ringSize - kept) / blockAlign,
                                  uint32_t(out.runBuffer.size() / 2)});
    return window;
}

void commitWrite(AudioOutput& out, uint32_t frames)
{
    if (!out.ringView) return;
    const uint32_t blockAlign = out.mixFormat.blockAlign;
    const uint32_t runEnd = out.runStart + frames * blockAlign;
    std::lock_guard<PriorityMutex> guard(out.lock);
    // The audio thread may have gone on into the previous feed's frames past the run's start
    // (and may be copying up to claimedEnd now): those stay as they are, and the run takes
    // over behind them. The copy is under the lock, so the audio thread never takes a frame
    // of the run before it is whole; the lock lends this thread the audio thread's priority.
    uint32_t from = out.runStart;
    if (int32_t(out.claimedEnd - from) > 0) from = out.claimedEnd;
    if (int32_t(runEnd - from) > 0) {
        // One contiguous run: past the end of the first view it continues in the mirror.
        std::memcpy(out.ringView + (from & (out.ringSize - 1)),
                    reinterpret_cast<const uint8_t*>(out.runBuffer.data()) + (from - out.runStart), runEnd - from);
        out.writePos.store(runEnd, std::memory_order_release);
    } else {
        out.writePos.store(from, std::memory_order_release);
    }
}

KeptWindow beginKeptWrite(AudioOutput& out)
{
    out.lock.lock();
    KeptWindow window;
    if (!out.ringView) return window;
    // Under the lock readPos and claimedEnd stand still. The frames from readPos to claimedEnd
    // may be in the middle of their copy to the device; the period after readPos is left alone
    // as well, so that what is added always lies behind what the device is about to get.
    const uint32_t readPos = out.readPos.load(std::memory_order_relaxed);
    uint32_t start = readPos + out.periodBytes;
    if (int32_t(out.claimedEnd - start) > 0) start = out.claimedEnd;
    window.position = start;
    // The kept part ends where the run that beginWrite offered begins; the audio thread's last
    // pass may have claimed less than the kept part, or (when this feed was slow) gone past it.
    const int32_t room = int32_t(out.runStart - start);
    window.frames = room > 0 ? uint32_t(room) / out.mixFormat.blockAlign : 0;
    window.destination = reinterpret_cast<float*>(out.ringView + (start & (out.ringSize - 1)));
    return window;
}

void endKeptWrite(AudioOutput& out) { out.lock.unlock(); }

void startAudio() { startAudio(audioOutput); }
void stopAudio() { stopAudio(audioOutput); }
WriteWindow beginWrite() { return beginWrite(audioOutput); }
void commitWrite(uint32_t frames) { commitWrite(audioOutput, frames); }
