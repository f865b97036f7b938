// MP3 decoding with libmpg123: mono (channels mixed) signed 16-bit at the requested rate,
// gapless, one decoded frame per chunk straight from the library's buffer. Files at another
// rate go through libmpg123's own N-to-M resampler.
#include "platform/mpg123/mpg123_decoder.h"

#include <mpg123.h>

#include <cerrno>
#include <cstring>
#include <mutex>

struct DecoderStream {
    mpg123_handle* handle = nullptr;
};

namespace {

mpg123_handle* newHandle(uint32_t framesPerSecond, bool forceRate, std::string& error)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int err = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h) {
        error = mpg123_plain_strerror(err);
        return nullptr;
    }
    mpg123_param2(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_MONO_MIX | MPG123_QUIET, 0.0);
    if (forceRate) mpg123_param2(h, MPG123_FORCE_RATE, long(framesPerSecond), 0.0);
    mpg123_format_none(h);
    mpg123_format(h, long(framesPerSecond), MPG123_MONO, MPG123_ENC_SIGNED_16);
    return h;
}

// Opens the file and negotiates the output format; the first frame is read to learn it.
bool openAndNegotiate(mpg123_handle* h, const char* path, uint32_t framesPerSecond, std::string& error)
{
    errno = 0;
    if (mpg123_open(h, path) != MPG123_OK) {
        error = errno != 0 ? std::strerror(errno) : mpg123_strerror(h);
        return false;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK) {
        error = std::string("not an MP3 stream (") + mpg123_strerror(h) + ")";
        mpg123_close(h);
        return false;
    }
    if (rate != long(framesPerSecond) || channels != MPG123_MONO || encoding != MPG123_ENC_SIGNED_16) {
        error = "unexpected output format";
        mpg123_close(h);
        return false;
    }
    return true;
}

DecoderStream* openFile(const char* path, uint32_t framesPerSecond, std::string& error)
{
    // At the file's own rate no resampler runs; only when that fails is the rate forced.
    for (bool forceRate : {false, true}) {
        mpg123_handle* h = newHandle(framesPerSecond, forceRate, error);
        if (!h) return nullptr;
        if (openAndNegotiate(h, path, framesPerSecond, error)) return new DecoderStream{h};
        const bool wrongRate = mpg123_errcode(h) == MPG123_BAD_OUTFORMAT;
        mpg123_delete(h);
        if (!wrongRate) return nullptr;
    }
    return nullptr;
}

DecodeStatus readChunk(DecoderStream* s, const uint8_t** data, size_t* bytes)
{
    for (;;) {
        off_t frame = 0;
        unsigned char* audio = nullptr;
        size_t size = 0;
        const int r = mpg123_decode_frame(s->handle, &frame, &audio, &size);
        if (r == MPG123_DONE) return DecodeStatus::End;
        if (r == MPG123_NEW_FORMAT) continue;
        if (r != MPG123_OK) return DecodeStatus::Failed;
        if (size == 0) continue;  // a frame that gapless trimming emptied
        *data = audio;
        *bytes = size;
        return DecodeStatus::Chunk;
    }
}

void closeFile(DecoderStream* s)
{
    mpg123_close(s->handle);
    mpg123_delete(s->handle);
    delete s;
}

} // namespace

extern const DecoderOps mpg123Decoder = {"mpg123", openFile, readChunk, closeFile};
