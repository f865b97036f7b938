// A decoded music track: mono signed 16-bit samples at 48000 frames per second, decoded whole
// at start-up through the platform decoder, with its play position and loop flag.
#pragma once
#include <cstddef>
#include <cstdint>

struct DecoderOps;

struct Sound {
    int16_t* samples = nullptr;  // heap memory that grows by reallocation (malloc/realloc)
    uint64_t frameCount = 0;
    uint64_t playPosition = 0;
    bool looping = false;
};

// The growing buffer decoding copies into: capacity grows in steps of 65536 bytes until the
// next chunk fits, and is never shrunk.
struct DecodedBytes {
    uint8_t* data = nullptr;
    size_t capacity = 0;
    size_t used = 0;
};
inline constexpr size_t decodeGrowthStep = 65536;

// Appends one chunk; false (buffer unchanged) when memory runs out.
bool appendDecodedBytes(DecodedBytes& buffer, const uint8_t* chunk, size_t bytes);

// Decodes the whole file with platform.decoder. On return frameCount = playPosition = the
// number of frames and looping is false, so a fresh sound stands at its end. A failed read ends
// decoding and keeps what came before; a file that cannot be opened gives an empty sound and
// one line on the debug output.
Sound decodeMp3(const char* path);
Sound decodeMp3(const char* path, const DecoderOps* decoder);

// Frees the samples and empties the sound (the game's tracks live until the process ends).
void releaseSound(Sound& sound);
