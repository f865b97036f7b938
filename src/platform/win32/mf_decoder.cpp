// MP3 decoding with Media Foundation's source reader. The reader is asked for mono signed
// 16-bit PCM at the requested rate, and what it then says it delivers is checked: a reader
// that cannot convert the file's own rate or channel count would otherwise hand over samples
// that play at the wrong speed. Such a file is reported and gives an empty track. Each chunk is
// the reader's own buffer, locked until the next read.
//
// Media Foundation's libraries are loaded when first needed: the N editions of Windows lack them
// unless the media pack is installed, and a program linked against them would not start there
// (the system would show a dialog instead); without them the tracks stay silent.
#include "platform/win32/mf_decoder.h"

#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <mmreg.h>
#include <ks.h>
#include <ksmedia.h>

#include <cstdio>
#include <string>

struct DecoderStream {
    IMFSourceReader* reader = nullptr;
    IMFMediaBuffer* locked = nullptr;  // the chunk handed out last, locked until the next read
    uint32_t framesPerSecond = 0;
    bool comStarted = false;
};

namespace {

constexpr DWORD firstAudio = DWORD(MF_SOURCE_READER_FIRST_AUDIO_STREAM);

// The five Media Foundation functions used here, from mfplat.dll and mfreadwrite.dll.
struct MediaFoundation {
    HRESULT(WINAPI* startup)(ULONG, DWORD) = nullptr;
    HRESULT(WINAPI* shutdown)() = nullptr;
    HRESULT(WINAPI* createMediaType)(IMFMediaType**) = nullptr;
    HRESULT(WINAPI* initMediaTypeFromWaveFormatEx)(IMFMediaType*, const WAVEFORMATEX*, UINT32) = nullptr;
    HRESULT(WINAPI* createSourceReaderFromURL)(LPCWSTR, IMFAttributes*, IMFSourceReader**) = nullptr;
    bool loaded = false;
};

template <typename Function>
void resolve(Function& function, HMODULE library, const char* name)
{
    function = library ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)))
                       : nullptr;
}

// Loaded once, by the first decoder thread; the libraries stay loaded until the process ends.
const MediaFoundation& mediaFoundation()
{
    static const MediaFoundation mf = [] {
        MediaFoundation m;
        HMODULE platform = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        HMODULE readWrite = LoadLibraryExW(L"mfreadwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        resolve(m.startup, platform, "MFStartup");
        resolve(m.shutdown, platform, "MFShutdown");
        resolve(m.createMediaType, platform, "MFCreateMediaType");
        resolve(m.initMediaTypeFromWaveFormatEx, platform, "MFInitMediaTypeFromWaveFormatEx");
        resolve(m.createSourceReaderFromURL, readWrite, "MFCreateSourceReaderFromURL");
        m.loaded = m.startup && m.shutdown && m.createMediaType && m.initMediaTypeFromWaveFormatEx &&
                   m.createSourceReaderFromURL;
        return m;
    }();
    return mf;
}

template <typename T>
void release(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

std::string hresultText(HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return code;
}

std::wstring widePath(const char* path)
{
    // Names are UTF-8; a name that is not is taken in the system's code page.
    for (UINT codePage : {UINT(CP_UTF8), UINT(CP_ACP)}) {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int n = MultiByteToWideChar(codePage, flags, path, -1, nullptr, 0);
        if (n <= 0) continue;
        std::wstring wide(size_t(n), L'\0');
        MultiByteToWideChar(codePage, flags, path, -1, wide.data(), n);
        wide.resize(size_t(n) - 1);
        // The reader resolves URLs; a relative name is made absolute against the working folder.
        const DWORD full = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
        if (full == 0) return wide;
        std::wstring absolute(full, L'\0');
        const DWORD written = GetFullPathNameW(wide.c_str(), full, absolute.data(), nullptr);
        absolute.resize(written);
        return absolute;
    }
    return std::wstring();
}

// What a media type describes, for checks and for the report of a file that cannot be converted.
struct AudioShape {
    UINT32 rate = 0, channels = 0, bits = 0;
    bool pcm = false;
};

AudioShape shapeOf(IMFMediaType* type)
{
    AudioShape shape;
    GUID subtype{};
    type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &shape.rate);
    type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &shape.channels);
    type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &shape.bits);
    shape.pcm = SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) && subtype == MFAudioFormat_PCM;
    return shape;
}

std::string describe(const AudioShape& shape)
{
    return std::to_string(shape.rate) + " Hz, " + std::to_string(shape.channels) +
           (shape.channels == 1 ? " channel" : " channels");
}

// True when the reader's current output is mono 16-bit PCM at the rate asked for.
bool deliversWanted(IMFSourceReader* reader, uint32_t framesPerSecond, AudioShape& got)
{
    IMFMediaType* current = nullptr;
    if (FAILED(reader->GetCurrentMediaType(firstAudio, &current))) return false;
    got = shapeOf(current);
    current->Release();
    return got.pcm && got.rate == framesPerSecond && got.channels == 1 && got.bits == 16;
}

// The file's own rate and channels, for the report.
std::string nativeShape(IMFSourceReader* reader)
{
    IMFMediaType* native = nullptr;
    if (FAILED(reader->GetNativeMediaType(firstAudio, 0, &native))) return "an unknown format";
    const AudioShape shape = shapeOf(native);
    native->Release();
    return describe(shape);
}

HRESULT requestOutput(IMFSourceReader* reader, uint32_t framesPerSecond)
{
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = 1;
    f.Format.nSamplesPerSec = framesPerSecond;
    f.Format.nAvgBytesPerSec = framesPerSecond * 2;
    f.Format.nBlockAlign = 2;
    f.Format.wBitsPerSample = 16;
    f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);  // 22
    f.Samples.wValidBitsPerSample = 16;
    f.dwChannelMask = SPEAKER_FRONT_CENTER;
    f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    IMFMediaType* type = nullptr;
    const MediaFoundation& mf = mediaFoundation();
    HRESULT hr = mf.createMediaType(&type);
    if (SUCCEEDED(hr)) hr = mf.initMediaTypeFromWaveFormatEx(type, &f.Format, sizeof f);
    if (SUCCEEDED(hr)) hr = reader->SetCurrentMediaType(firstAudio, nullptr, type);
    release(type);
    return hr;
}

void closeFile(DecoderStream* s);

DecoderStream* openFile(const char* path, uint32_t framesPerSecond, std::string& error)
{
    const std::wstring wide = widePath(path);
    const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "no such file";
        return nullptr;
    }
    const MediaFoundation& mf = mediaFoundation();
    if (!mf.loaded) {
        error = "Media Foundation is not installed (an N edition of Windows without its media pack)";
        return nullptr;
    }
    auto* s = new DecoderStream;
    s->framesPerSecond = framesPerSecond;
    // Decoding runs on threads of its own; each joins the multithreaded apartment for it.
    s->comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    HRESULT hr = mf.startup(MF_VERSION, MFSTARTUP_LITE);
    if (FAILED(hr)) {
        error = "Media Foundation does not start (" + hresultText(hr) + ")";
        if (s->comStarted) CoUninitialize();
        delete s;
        return nullptr;
    }
    hr = mf.createSourceReaderFromURL(wide.c_str(), nullptr, &s->reader);
    if (FAILED(hr)) {
        error = "not a media file Media Foundation can read (" + hresultText(hr) + ")";
        closeFile(s);
        return nullptr;
    }
    s->reader->SetStreamSelection(DWORD(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    hr = s->reader->SetStreamSelection(firstAudio, TRUE);
    if (FAILED(hr)) {
        error = "no audio stream (" + hresultText(hr) + ")";
        closeFile(s);
        return nullptr;
    }
    AudioShape got;
    hr = requestOutput(s->reader, framesPerSecond);
    if (FAILED(hr) || !deliversWanted(s->reader, framesPerSecond, got)) {
        error = "the decoder cannot convert it from " + nativeShape(s->reader) + " to " +
                std::to_string(framesPerSecond) + " Hz mono 16-bit PCM" +
                (FAILED(hr) ? " (" + hresultText(hr) + ")" : " (it offers " + describe(got) + ")");
        closeFile(s);
        return nullptr;
    }
    return s;
}

void unlockChunk(DecoderStream* s)
{
    if (!s->locked) return;
    s->locked->Unlock();
    release(s->locked);
}

DecodeStatus readChunk(DecoderStream* s, const uint8_t** data, size_t* bytes)
{
    unlockChunk(s);
    // A read may deliver no sample without being the end (a gap in the stream); a run of such
    // reads that never ends is taken as a broken stream.
    for (int empty = 0; empty < 1000; ++empty) {
        DWORD stream = 0, flags = 0;
        LONGLONG time = 0;
        IMFSample* sample = nullptr;
        const HRESULT hr = s->reader->ReadSample(firstAudio, 0, &stream, &flags, &time, &sample);
        if (FAILED(hr) || (flags & MF_SOURCE_READERF_ERROR)) {
            release(sample);
            return DecodeStatus::Failed;
        }
        if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
            AudioShape got;
            if (!deliversWanted(s->reader, s->framesPerSecond, got)) {
                release(sample);
                return DecodeStatus::Failed;
            }
        }
        if (!sample) {
            if (flags & MF_SOURCE_READERF_ENDOFSTREAM) return DecodeStatus::End;
            continue;
        }
        IMFMediaBuffer* buffer = nullptr;
        BYTE* start = nullptr;
        DWORD length = 0;
        const bool ok = SUCCEEDED(sample->ConvertToContiguousBuffer(&buffer)) &&
                        SUCCEEDED(buffer->Lock(&start, nullptr, &length));
        sample->Release();
        if (!ok) {
            release(buffer);
            return DecodeStatus::Failed;
        }
        if (length == 0) {
            buffer->Unlock();
            release(buffer);
            if (flags & MF_SOURCE_READERF_ENDOFSTREAM) return DecodeStatus::End;
            continue;
        }
        // A last sample may come with the end flag; it is delivered, and the next read ends.
        s->locked = buffer;
        *data = start;
        *bytes = length;
        return DecodeStatus::Chunk;
    }
    return DecodeStatus::Failed;
}

void closeFile(DecoderStream* s)
{
    unlockChunk(s);
    // The reader goes before Media Foundation stops: released after, it crashes at exit.
    release(s->reader);
    mediaFoundation().shutdown();
    if (s->comStarted) CoUninitialize();
    delete s;
}

} // namespace

extern const DecoderOps mediaFoundationDecoder = {"media-foundation", openFile, readChunk, closeFile};
