// MP3 decoding into memory: every chunk the platform decoder delivers is copied into one buffer
// that grows in 64 KiB steps.
#include "audio/sound.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/decoder.h"
#include "platform/platform.h"

namespace {

// The music runs at the stream's rate, so no resampling is needed when it is mixed.
constexpr uint32_t trackFramesPerSecond = 48000;
constexpr size_t bytesPerFrame = 2;  // mono s16

} // namespace

bool appendDecodedBytes(DecodedBytes& buffer, const uint8_t* chunk, size_t bytes)
{
    if (buffer.capacity - buffer.used < bytes) {
        size_t capacity = buffer.capacity;
        while (capacity - buffer.used < bytes) capacity += decodeGrowthStep;
        void* grown = std::realloc(buffer.data, capacity);
        if (!grown) return false;
        buffer.data = static_cast<uint8_t*>(grown);
        buffer.capacity = capacity;
    }
    if (bytes > 0) std::memcpy(buffer.data + buffer.used, chunk, bytes);
    buffer.used += bytes;
    return true;
}

Sound decodeMp3(const char* path, const DecoderOps* decoder)
{
    Sound sound;
    if (!decoder || !decoder->open) {
        debugLine("korvantide: cannot decode %s: no decoder; the track stays silent\n", path);
        return sound;
    }
    std::string error;
    DecoderStream* stream = decoder->open(path, trackFramesPerSecond, error);
    if (!stream) {
        debugLine("korvantide: cannot decode %s: %s; the track stays silent\n", path,
                  error.c_str());
        return sound;
    }
    DecodedBytes buffer;
    const uint8_t* chunk = nullptr;
    size_t bytes = 0;
    DecodeStatus status;
    while ((status = decoder->read(stream, &chunk, &bytes)) == DecodeStatus::Chunk) {
        if (!appendDecodedBytes(buffer, chunk, bytes)) {
            debugLine("korvantide: out of memory decoding %s; the track is cut short\n", path);
            break;
        }
    }
    decoder->close(stream);
    // The decoder only fails on a broken stream; what came before it still plays.
    if (status == DecodeStatus::Failed)
        debugLine("korvantide: %s is damaged; the track ends early\n", path);
    sound.samples = reinterpret_cast<int16_t*>(buffer.data);
    sound.frameCount = buffer.used / bytesPerFrame;
    sound.playPosition = sound.frameCount;
    return sound;
}

Sound decodeMp3(const char* path) { return decodeMp3(path, platform.decoder); }

void releaseSound(Sound& sound)
{
    std::free(sound.samples);
    sound = Sound{};
}
