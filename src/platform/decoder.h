// The media decoder back-end: opens a compressed audio file and delivers it as mono signed
// 16-bit samples at the requested rate, chunk by chunk, whatever the file's own format.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct DecoderStream;  // defined by the back-end

enum class DecodeStatus { Chunk, End, Failed };

struct DecoderOps {
    const char* name = "";
    // Opens `path` for decoding to mono s16 at framesPerSecond; null with a one-line reason
    // in `error` when the file cannot be opened or is not a stream the back-end can decode.
    DecoderStream* (*open)(const char* path, uint32_t framesPerSecond, std::string& error) = nullptr;
    // The next chunk of decoded bytes, valid until the next read or close; or the end; or a
    // failure, which ends decoding as the end does.
    DecodeStatus (*read)(DecoderStream* stream, const uint8_t** data, size_t* bytes) = nullptr;
    void (*close)(DecoderStream* stream) = nullptr;
};
