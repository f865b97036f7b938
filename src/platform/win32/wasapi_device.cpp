// The Windows audio engine in shared mode: the default render endpoint for the console role,
// stereo 32-bit float at the requested rate, woken by the engine's event. The low-latency
// stream (the engine's smallest period) is tried first; where the engine offers none, the
// ordinary stream with the device's default period and the engine's format conversion.
#include "platform/win32/wasapi_device.h"

#include <windows.h>
#include <audioclient.h>
#include <avrt.h>
#include <ks.h>
#include <ksmedia.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct WasapiStream : AudioStream {
    IAudioClient* client = nullptr;
    IAudioRenderClient* render = nullptr;
    HANDLE event = nullptr;
    uint32_t bufferFrames = 0;
    uint32_t periodFrames = 0;
    bool lowLatency = false;
    bool comStarted = false;    // this stream's COM start on the main thread, undone at close
    bool bufferHeld = false;    // GetBuffer succeeded, so ReleaseBuffer is due
    std::vector<float> spare;   // handed out when the engine gives no buffer, so copies land somewhere
    std::atomic<uint64_t> refusedBuffers{0};  // GetBuffer failures: those frames were dropped
};

WasapiStream* own(AudioStream* stream) { return static_cast<WasapiStream*>(stream); }

template <typename T>
void release(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

std::string hresultText(const char* what, HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    std::string text = std::string(what) + " failed (" + code;
    if (hr == HRESULT(0x80070490)) text += ", no audio endpoint";  // E_NOTFOUND
    return text + ")";
}

WAVEFORMATEXTENSIBLE streamFormat(uint32_t framesPerSecond)
{
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = 2;
    f.Format.nSamplesPerSec = framesPerSecond;
    f.Format.nBlockAlign = 8;
    f.Format.nAvgBytesPerSec = framesPerSecond * 8;
    f.Format.wBitsPerSample = 32;
    f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);  // 22
    f.Samples.wValidBitsPerSample = 32;
    f.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    f.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    return f;
}

// The engine's smallest shared-mode period for the format (Windows 10 and later).
bool initialiseLowLatency(WasapiStream& s, const WAVEFORMATEX* format)
{
    IAudioClient3* client3 = nullptr;
    if (FAILED(s.client->QueryInterface(__uuidof(IAudioClient3), reinterpret_cast<void**>(&client3))))
        return false;
    UINT32 defaultPeriod = 0, fundamental = 0, minimum = 0, maximum = 0;
    bool ok = SUCCEEDED(client3->GetSharedModeEnginePeriod(format, &defaultPeriod, &fundamental, &minimum, &maximum)) &&
              minimum > 0 &&
              SUCCEEDED(client3->InitializeSharedAudioStream(AUDCLNT_STREAMFLAGS_EVENTCALLBACK, minimum, format, nullptr));
    if (ok) s.periodFrames = minimum;
    client3->Release();
    return ok;
}

HRESULT initialiseOrdinary(WasapiStream& s, const WAVEFORMATEX* format)
{
    REFERENCE_TIME defaultPeriod = 0, minimumPeriod = 0;
    HRESULT hr = s.client->GetDevicePeriod(&defaultPeriod, &minimumPeriod);
    if (FAILED(hr)) return hr;
    s.periodFrames = uint32_t(uint64_t(defaultPeriod) * format->nSamplesPerSec / 10000000);
    return s.client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                                    AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                                defaultPeriod, 0, format, nullptr);
}

void closeStream(AudioStream* stream);

AudioStream* openDefault(uint32_t framesPerSecond, std::string& error)
{
    auto* s = new WasapiStream;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    s->comStarted = SUCCEEDED(com);  // a thread already in another apartment keeps it
    IMMDeviceEnumerator* devices = nullptr;
    IMMDevice* endpoint = nullptr;
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(&devices));
    if (FAILED(hr)) error = hresultText("the audio engine's device list", hr);
    if (SUCCEEDED(hr)) {
        hr = devices->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint);
        if (FAILED(hr)) error = hresultText("the default audio endpoint", hr);
    }
    if (SUCCEEDED(hr)) {
        hr = endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&s->client));
        if (FAILED(hr)) error = hresultText("the audio client", hr);
    }
    release(endpoint);
    release(devices);
    if (SUCCEEDED(hr)) {
        const WAVEFORMATEXTENSIBLE format = streamFormat(framesPerSecond);
        const WAVEFORMATEX* f = &format.Format;
        s->lowLatency = initialiseLowLatency(*s, f);
        if (!s->lowLatency) {
            hr = initialiseOrdinary(*s, f);
            if (FAILED(hr)) error = hresultText("a shared stream of stereo float at 48000 Hz", hr);
        }
    }
    UINT32 frames = 0;
    if (SUCCEEDED(hr)) {
        hr = s->client->GetBufferSize(&frames);
        if (FAILED(hr)) error = hresultText("the stream's buffer size", hr);
    }
    if (SUCCEEDED(hr)) {
        s->bufferFrames = frames;
        s->spare.assign(size_t(frames) * 2, 0.0f);
        s->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        hr = s->event ? s->client->SetEventHandle(s->event) : HRESULT_FROM_WIN32(GetLastError());
        if (FAILED(hr)) error = hresultText("the stream's wake-up event", hr);
    }
    if (SUCCEEDED(hr)) {
        hr = s->client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&s->render));
        if (FAILED(hr)) error = hresultText("the stream's render service", hr);
    }
    if (FAILED(hr)) {
        closeStream(s);
        return nullptr;
    }
    return s;
}

uint32_t bufferFrames(AudioStream* stream) { return own(stream)->bufferFrames; }

// Called on the audio thread, which joins the multithreaded apartment for the stream's calls.
void start(AudioStream* stream)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    own(stream)->client->Start();
}

void stop(AudioStream* stream)
{
    own(stream)->client->Stop();
    CoUninitialize();
}

bool wait(AudioStream* stream) { return WaitForSingleObject(own(stream)->event, INFINITE) == WAIT_OBJECT_0; }

void wake(AudioStream* stream) { SetEvent(own(stream)->event); }

uint32_t padding(AudioStream* stream)
{
    WasapiStream* s = own(stream);
    UINT32 queued = 0;
    // A stream the engine has invalidated (its device went away) has no space: the thread then
    // hands over nothing and waits on.
    if (FAILED(s->client->GetCurrentPadding(&queued))) return s->bufferFrames;
    // The free space is handed over in whole periods, as the engine takes it; the rest waits
    // for the next wake-up. Wine's PulseAudio driver, given part of a period at the end of its
    // buffer, now and then plays 5 to 10 ms of older music instead (under load, 46 such breaks
    // in 7.5 s without the rounding, 3 with it).
    if (s->periodFrames > 0 && s->bufferFrames % s->periodFrames == 0)
        queued = (queued + s->periodFrames - 1) / s->periodFrames * s->periodFrames;
    return std::min<uint32_t>(queued, s->bufferFrames);
}

float* getBuffer(AudioStream* stream, uint32_t frames)
{
    WasapiStream* s = own(stream);
    BYTE* data = nullptr;
    s->bufferHeld = frames > 0 && SUCCEEDED(s->render->GetBuffer(frames, &data)) && data;
    if (frames > 0 && !s->bufferHeld) s->refusedBuffers.fetch_add(1, std::memory_order_relaxed);
    return s->bufferHeld ? reinterpret_cast<float*>(data) : s->spare.data();
}

void releaseBuffer(AudioStream* stream, uint32_t frames, bool silent)
{
    WasapiStream* s = own(stream);
    if (!s->bufferHeld) return;
    s->bufferHeld = false;
    s->render->ReleaseBuffer(frames, silent ? AUDCLNT_BUFFERFLAGS_SILENT : 0);
}

void closeStream(AudioStream* stream)
{
    WasapiStream* s = own(stream);
    release(s->render);
    release(s->client);
    if (s->event) CloseHandle(s->event);
    if (s->comStarted) CoUninitialize();
    delete s;
}

// The audio thread's scheduling class; the handle is the thread's own.
thread_local HANDLE schedulingTask = nullptr;

void enterRealtime()
{
    DWORD taskIndex = 0;
    schedulingTask = AvSetMmThreadCharacteristicsW(L"Pro Audio", &taskIndex);
}

void leaveRealtime()
{
    if (schedulingTask) AvRevertMmThreadCharacteristics(schedulingTask);
    schedulingTask = nullptr;
}

} // namespace

extern const AudioDeviceOps wasapiAudioDevice = {
    "wasapi", openDefault, bufferFrames, start, stop, wait, wake, padding, getBuffer, releaseBuffer,
    closeStream, enterRealtime, leaveRealtime, wasapiPeriodFrames,
};

uint32_t wasapiPeriodFrames(AudioStream* stream) { return stream ? own(stream)->periodFrames : 0; }
bool wasapiLowLatency(AudioStream* stream) { return stream && own(stream)->lowLatency; }
uint64_t wasapiRefusedBuffers(AudioStream* stream)
{
    return stream ? own(stream)->refusedBuffers.load(std::memory_order_relaxed) : 0;
}
