// The score: the text format of the game's music (described in assets/music/README.md) and the
// records it parses into. Parsing checks everything the renderer relies on, so a score that
// parses always renders; errors carry the line they were found on.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace synth {

// A value that moves linearly from `from` to `to` over one arrangement entry.
struct Ramp {
    double from = 0.0;
    double to = 0.0;
    double at(double u) const { return from + (to - from) * u; }
};

enum class InstrumentKind { Pulse, Saw, Triangle, Sine, Fm, Pluck, Kit, Noise };

// The percussion sounds a kit plays, one grid lane each.
enum class DrumLane { Kick, Snare, Hat, OpenHat, Clap, TomLow, TomHigh, Shaker, Crash, Rim };

// Every instrument has the same parameter set; each kind reads the ones that concern it.
struct Instrument {
    std::string name;
    InstrumentKind kind = InstrumentKind::Saw;
    double gain = 0.5;       // linear
    double send = 0.0;       // share of the output that goes to delay and reverb
    double attack = 0.005;   // seconds
    double decay = 0.2;      // seconds
    double sustain = 0.7;    // level 0..1
    double release = 0.1;    // seconds
    double cutoff = 4000.0;  // low-pass cutoff in Hz
    double resonance = 0.2;  // 0..1
    double envmod = 0.0;     // Hz added to the cutoff at the start of a note, decaying
    double fdecay = 0.2;     // seconds of that filter sweep
    double width = 0.5;      // pulse width 0..1
    int voices = 1;          // detuned oscillators per note
    double spread = 0.0;     // cents between the outermost of them
    double vibrato = 0.0;    // cents
    double vrate = 5.0;      // Hz
    double vdelay = 0.15;    // seconds before vibrato fades in
    double ratio = 2.0;      // FM modulator to carrier frequency
    double index = 1.0;      // FM modulation index at the note's start
    double idecay = 0.3;     // seconds for the index to fall by e
    double bright = 0.7;     // pluck excitation brightness 0..1
    double ring = 1.5;       // pluck: seconds for a held string to fall by 60 dB
    double tune = 1.0;       // kit: pitch factor
    double length = 1.0;     // kit: decay-time factor
    double tremolo = 0.0;    // depth 0..1 of an amplitude wobble
    double trate = 6.0;      // Hz
    double bend = 0.0;       // semitones the pitch glides by over `btime` from the note's start
    double btime = 0.1;      // seconds
    double focus = 0.3;      // noise: resonance 0..0.98 of the band-pass at the note's pitch
    double lowpass = 0.0;    // Hz of a steep low-pass on the instrument's whole output; 0 is none
};

struct NoteEvent {
    int step = 0;           // first step inside the pattern
    int steps = 1;          // length in steps
    double pitch = 60.0;    // MIDI note number; A4 = 69 = 440 Hz
    double velocity = 1.0;  // 0..1
    DrumLane lane = DrumLane::Kick;  // kits only
};

struct PatternLine {
    int instrument = 0;
    std::vector<NoteEvent> events;
};

struct Pattern {
    std::string name;
    int steps = 0;
    std::vector<PatternLine> lines;
};

// A section layers patterns; shorter ones repeat to fill the longest.
struct SectionPart {
    int pattern = 0;
    int transpose = 0;  // semitones, not applied to kits
};

struct Section {
    std::string name;
    int steps = 0;
    std::vector<SectionPart> parts;
};

// One entry of the arrangement: a section, repeated, with ramps across the whole entry.
struct Play {
    int section = 0;
    int repeat = 1;
    Ramp tempo;          // beats per minute
    Ramp detune{0, 0};   // cents added to every pitch
    Ramp bright{1, 1};   // factor on every cutoff
    Ramp warble{0, 0};   // cents of slow pitch wander
    Ramp gain{1, 1};     // factor on every note's level
    int line = 0;
};

struct Delay {
    double steps = 3.0;  // delay time in steps at the score's tempo
    double feedback = 0.3;
    double mix = 0.0;
    double tone = 3000.0;  // Hz, low-pass in the feedback path
};

struct Reverb {
    double size = 0.6;  // 0..1
    double damp = 0.4;  // 0..1
    double mix = 0.0;
};

// Small, repeatable departures from the grid, as a player's: each note starts up to `time`
// seconds early or late and plays at its level times 1 +- `level`.
struct Humanize {
    double time = 0.0;
    double level = 0.0;
};

struct Score {
    double tempo = 120.0;
    int beatsPerBar = 4;
    int stepsPerBeat = 4;
    double length = 0.0;   // seconds; 0 means song plus tail
    double tail = 2.0;     // seconds rendered after the last step when not looping
    double fade = 0.0;     // seconds of fade-out at the end when not looping
    bool loop = false;     // the end wraps into the start
    double lead = 0.0;     // seconds of silence before the first step (not in a loop)
    double masterDb = 0.0; // gain before the soft clipper
    double ceilingDb = -1.5;  // the final peak level; with a loudness target, the most it may reach
    bool hasLoudness = false;
    double loudness = -16.0;  // LUFS the mastered track is scaled to, when hasLoudness
    Delay delay;
    Reverb reverb;
    Humanize humanize;
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
    std::vector<Section> sections;
    std::vector<Play> plays;
};

struct ScoreError {
    int line = 0;  // 1-based; 0 for an error of the whole score
    std::string message;
};

// Parses `text`; on failure returns false and fills `error` with the first problem found.
bool parseScore(std::string_view text, Score& score, ScoreError& error);

// "c4" -> 60, "f#3" -> 54, "Bb5" -> 82; false if the text is not a note name.
bool parseNoteName(std::string_view text, double& pitch);

} // namespace synth
