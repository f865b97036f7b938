// Sound effects: short mono sounds that the world and the front end ask for when their events
// happen, mixed by feedMusic after the music, each at its own volume, with a cap on how many
// play at once. They are output only: nothing in the simulation reads them, so a recorded game
// replays the same whether they sound or not.
//
// An effect asked for during a step starts at that step's feed. Its first frames are added to
// the part of the ring that is already final (beginKeptWrite), so it is heard after the
// device's queue alone; the rest follows in the runs that the feeds write, like the music.
#pragma once
#include <cstddef>
#include <cstdint>

#include "audio/sound.h"

struct AudioOutput;
struct WriteWindow;

enum class SoundEffect : uint8_t {
    Swing,            // the flamingo is swung
    SwingHit,         // the flamingo's swing hits a zombie
    PineappleThrown,  // a pineapple leaves the player's hand
    PineappleLands,   // a thrown pineapple comes down without hitting anyone
    PineappleHits,    // a thrown pineapple hits a zombie
    ZombieGroan,      // a zombie appears
    ZombieHurt,       // a zombie takes damage and lives
    ZombieFalls,      // a zombie dies
    PlayerHurt,       // the player takes damage
    WeaponPickedUp,   // the player picks a weapon up
    WeaponDropped,    // the player drops a weapon
    WeaponBreaks,     // a worn-out weapon breaks
    SignTips,         // the sign tips over
    StoryTick,        // a letter of the story is typed
    Count
};
inline constexpr size_t soundEffectCount = size_t(SoundEffect::Count);

// Asks for the effect to start at this step's feed. Asking again for the same effect in the
// same step gives one sound (three zombies hit by one swing make one hit, not a louder one).
void playEffect(SoundEffect id);

// The effect's file in the data folder ("sounds/swing.wav") and the level it is mixed at.
const char* effectFileName(SoundEffect id);
float effectVolume(SoundEffect id);

// The effects, indexed by SoundEffect: mono 16-bit at 48 kHz, never looping. One whose file
// was missing or unreadable has no frames and stays silent.
extern Sound effectSounds[soundEffectCount];

// Reads every effect file on a thread of its own, beside the music's decoding; the second call
// waits for it and fills effectSounds. A file that cannot be read is one line on the debug output.
void startLoadingEffects();
void finishLoadingEffects();
// Waits for a reading under way and keeps nothing of it: for a program that ends before it
// needs the effects.
void abandonLoadingEffects();

// A 16-bit mono PCM WAV file at 48000 frames per second, as a Sound standing at its start; an
// empty Sound and one line on the debug output for a missing file or any other format.
Sound readEffectFile(const char* path);

// At most this many effects sound at once; a further one ends the one that started first.
inline constexpr size_t effectVoiceCap = 8;

struct EffectVoice {
    SoundEffect id = SoundEffect::Swing;
    uint32_t position = 0;  // the ring's byte counter at the effect's first frame
};

// What feedMusic needs between steps: the effects asked for in this step (one bit each) and
// the voices playing, the one that started first at the front.
struct EffectMixer {
    uint32_t requested = 0;
    EffectVoice voices[effectVoiceCap];
    size_t voiceCount = 0;
};
extern EffectMixer effectMixer;

// feedMusic's part for the effects, after the music was mixed into the window's run: ends the
// voices that are over, starts the requested ones (adding their first frames to the kept part
// of the ring), then adds every voice to the run. Without a run (no output) requests are
// dropped.
void mixEffects(AudioOutput& out, const WriteWindow& window, EffectMixer& mixer);
void mixEffects(AudioOutput& out, const WriteWindow& window);
