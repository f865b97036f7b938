// Sound effects: the table of files and volumes, reading the WAV files at start-up, and the
// voices that feedMusic mixes (see the header).
#include "audio/effects.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_output.h"
#include "audio/music.h"
#include "platform/platform.h"

static_assert(soundEffectCount <= 32, "one request bit per effect");

Sound effectSounds[soundEffectCount];
EffectMixer effectMixer;

namespace {

struct EffectEntry {
    const char* file;
    // Each sound is rendered with its peak at -1 dBFS; the volume sets its place in the mix,
    // judged by its loudness over its length against the music's -16 LUFS: hits and hurts at
    // -18 to -21 LUFS, so that they cut through, swings, throws and pick-ups at -21 to -25,
    // the story's tick at -31. No effect peaks above -5 dBFS.
    float volume;
};

constexpr EffectEntry effectTable[soundEffectCount] = {
    {"sounds/swing.wav", 0.55f},
    {"sounds/swing_hit.wav", 0.5f},
    {"sounds/pineapple_thrown.wav", 0.5f},
    {"sounds/pineapple_lands.wav", 0.4f},
    {"sounds/pineapple_hits.wav", 0.55f},
    {"sounds/zombie_groan.wav", 0.3f},
    {"sounds/zombie_hurt.wav", 0.45f},
    {"sounds/zombie_falls.wav", 0.45f},
    {"sounds/player_hurt.wav", 0.55f},
    {"sounds/weapon_picked_up.wav", 0.35f},
    {"sounds/weapon_dropped.wav", 0.35f},
    {"sounds/weapon_breaks.wav", 0.55f},
    {"sounds/sign_tips.wav", 0.45f},
    {"sounds/story_tick.wav", 0.22f},
};

std::thread loader;
Sound loaded[soundEffectCount];

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Adds the voice's frames that fall into the `frames` frames from byte counter `position` on.
void mixVoice(float* destination, uint32_t position, uint32_t frames, const EffectVoice& voice, uint32_t blockAlign)
{
    const Sound& sound = effectSounds[size_t(voice.id)];
    int64_t offset = int32_t(position - voice.position) / int32_t(blockAlign);
    if (offset < 0) {
        // The voice begins inside these frames.
        if (uint64_t(-offset) >= frames) return;
        destination += 2 * size_t(-offset);
        frames -= uint32_t(-offset);
        offset = 0;
    }
    if (uint64_t(offset) >= sound.frameCount) return;
    Sound from = sound;
    from.playPosition = uint64_t(offset);
    from.looping = false;
    mixSound(destination, frames, effectVolume(voice.id), from);
}

} // namespace

const char* effectFileName(SoundEffect id) { return effectTable[size_t(id)].file; }
float effectVolume(SoundEffect id) { return effectTable[size_t(id)].volume; }

void playEffect(SoundEffect id)
{
    if (size_t(id) < soundEffectCount) effectMixer.requested |= 1u << unsigned(id);
}

Sound readEffectFile(const char* path)
{
    Sound sound;
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        debugLine("korvantide: cannot read %s (%s); that sound effect stays silent\n", path,
                  std::strerror(errno));
        return sound;
    }
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + n);
    std::fclose(file);

    bool format = false;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
    if (bytes.size() >= 12 && !std::memcmp(bytes.data(), "RIFF", 4) && !std::memcmp(&bytes[8], "WAVE", 4)) {
        for (size_t at = 12; at + 8 <= bytes.size();) {
            const uint32_t size = le32(&bytes[at + 4]);
            const size_t body = at + 8;
            const size_t available = std::min<size_t>(size, bytes.size() - body);
            if (!std::memcmp(&bytes[at], "fmt ", 4) && available >= 16) {
                const uint8_t* f = &bytes[body];
                format = le16(f) == 1 && le16(f + 2) == 1 && le32(f + 4) == 48000 && le16(f + 14) == 16;
            } else if (!std::memcmp(&bytes[at], "data", 4)) {
                data = &bytes[body];
                dataBytes = available;
                break;
            }
            at = body + size_t(size) + (size & 1);
        }
    }
    if (!format || !data) {
        debugLine("korvantide: %s is not a 16-bit mono 48 kHz WAV file; that sound effect stays silent\n",
                  path);
        return sound;
    }
    const size_t frames = dataBytes / 2;
    if (frames == 0) return sound;
    auto* samples = static_cast<int16_t*>(std::malloc(frames * 2));
    if (!samples) return sound;
    for (size_t i = 0; i < frames; ++i) samples[i] = int16_t(le16(data + 2 * i));
    sound.samples = samples;
    sound.frameCount = frames;
    return sound;
}

void startLoadingEffects()
{
    if (loader.joinable()) return;
    loader = std::thread([] {
        for (size_t i = 0; i < soundEffectCount; ++i) loaded[i] = readEffectFile(effectTable[i].file);
    });
}

void finishLoadingEffects()
{
    startLoadingEffects();
    loader.join();
    for (size_t i = 0; i < soundEffectCount; ++i) {
        effectSounds[i] = loaded[i];
        loaded[i] = Sound{};
    }
}

void abandonLoadingEffects()
{
    if (loader.joinable()) loader.join();
}

void mixEffects(AudioOutput& out, const WriteWindow& window, EffectMixer& mixer)
{
    const uint32_t requested = mixer.requested;
    mixer.requested = 0;
    if (window.frameLimit == 0) return;
    const uint32_t blockAlign = out.mixFormat.blockAlign;

    // A voice whose every frame lies before this run is over: those frames are final.
    size_t kept = 0;
    for (size_t i = 0; i < mixer.voiceCount; ++i) {
        const EffectVoice& v = mixer.voices[i];
        const int32_t played = int32_t(window.position - v.position) / int32_t(blockAlign);
        if (played < 0 || uint64_t(played) < effectSounds[size_t(v.id)].frameCount) mixer.voices[kept++] = v;
    }
    mixer.voiceCount = kept;

    if (requested != 0) {
        const KeptWindow keptPart = beginKeptWrite(out);
        for (size_t e = 0; e < soundEffectCount; ++e) {
            if (!(requested & (1u << e)) || effectSounds[e].frameCount == 0) continue;
            if (mixer.voiceCount == effectVoiceCap) {
                // The oldest voice ends; what of it is in the kept part still plays.
                for (size_t i = 1; i < mixer.voiceCount; ++i) mixer.voices[i - 1] = mixer.voices[i];
                --mixer.voiceCount;
            }
            const EffectVoice voice{SoundEffect(e), keptPart.position};
            mixer.voices[mixer.voiceCount++] = voice;
            if (keptPart.frames > 0) mixVoice(keptPart.destination, keptPart.position, keptPart.frames, voice, blockAlign);
        }
        endKeptWrite(out);
    }
    for (size_t i = 0; i < mixer.voiceCount; ++i)
        mixVoice(window.destination, window.position, window.frameLimit, mixer.voices[i], blockAlign);
}

void mixEffects(AudioOutput& out, const WriteWindow& window) { mixEffects(out, window, effectMixer); }
