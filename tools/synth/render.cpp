// The synthesizer: PolyBLEP oscillators, two-operator FM, Karplus-Strong strings and noise drums,
// a state-variable low-pass per note, a feedback delay and a small Schroeder reverb. Each
// instrument renders on its own thread into its own buffer and the buffers are summed in
// instrument order, so the result is the same bit for bit whatever the number of cores.
#include "render.h"

#include "loudness.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace synth {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSr = kSampleRate;

struct Voice {
    int instrument = 0;
    int64_t start = 0;    // frame
    int64_t gate = 0;     // frames the note is held
    double freq = 440.0;  // Hz, detune included
    double velocity = 1.0;
    double bright = 1.0;
    double warble = 0.0;  // cents
    DrumLane lane = DrumLane::Kick;
    uint32_t seed = 1;
};

// Small, fast, and seeded per note so that no note's noise depends on another's.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed ? seed : 0x9e3779b9u) {}
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) * (2.0 / 4294967296.0) - 1.0;
    }
};

uint32_t mixSeed(uint64_t a, uint64_t b)
{
    uint64_t z = a * 0x9e3779b97f4a7c15ull + b + 0x632be59bd9b4e019ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return uint32_t(z ^ (z >> 31)) | 1u;
}

// Topology-preserving state-variable filter (trapezoidal integration): stable under fast
// cutoff changes, which the filter envelopes need.
struct Svf {
    double ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0, k = 2;
    void set(double cutoff, double resonance)
    {
        cutoff = std::clamp(cutoff, 20.0, 0.45 * kSr);
        double g = std::tan(kPi * cutoff / kSr);
        k = 2.0 - 2.0 * resonance;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    // Returns the low-pass output; band and high-pass through the out-parameters.
    double run(double v0, double* band = nullptr, double* high = nullptr)
    {
        double v3 = v0 - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        if (band) *band = v1;
        if (high) *high = v0 - k * v1 - v2;
        return v2;
    }
};

double polyBlep(double t, double dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// sin(2 pi x) for x in cycles: an odd Taylor polynomial on the quarter wave (error below 6e-8),
// several times cheaper than the library's and exactly the same on every machine.
double sinCycles(double x)
{
    x -= std::floor(x + 0.5);  // -0.5 .. 0.5
    if (x > 0.25) x = 0.5 - x;
    else if (x < -0.25) x = -0.5 - x;
    const double t = 2.0 * kPi * x, t2 = t * t;
    return t * (1.0 + t2 * (-1.0 / 6 + t2 * (1.0 / 120 + t2 * (-1.0 / 5040 + t2 * (1.0 / 362880 + t2 * (-1.0 / 39916800))))));
}

// Attack (linear), decay (exponential towards sustain), release (exponential, shaped to reach
// exactly zero at its end so that no note stops with a click).
struct Envelope {
    int64_t attack, gate, release;
    double sustain, decayFactor, decayLevel = 1.0, level = 0.0, releaseFrom = 0.0, releaseFactor, releaseCurve = 1.0;
    Envelope(const Instrument& in, int64_t gateFrames)
        : attack(std::max<int64_t>(1, int64_t(in.attack * kSr))), gate(gateFrames),
          release(std::max<int64_t>(1, int64_t(in.release * kSr))), sustain(in.sustain),
          decayFactor(std::exp(-5.0 / (in.decay * kSr))), releaseFactor(std::exp(-5.0 / double(release)))
    {
    }
    int64_t frames() const { return gate + release; }
    double next(int64_t n)
    {
        if (n < gate) {
            if (n < attack) {
                level = double(n) / double(attack);
            } else {
                level = sustain + (1.0 - sustain) * decayLevel;
                decayLevel *= decayFactor;
            }
            releaseFrom = level;
            return level;
        }
        double x = double(n - gate) / double(release);
        double v = releaseFrom * releaseCurve * (1.0 - x);
        releaseCurve *= releaseFactor;
        return v;
    }
};

double warbleCents(double warble, int64_t frame)
{
    if (warble == 0.0) return 0.0;
    double t = double(frame) / kSr;
    return warble * (0.6 * std::sin(2 * kPi * 0.37 * t) + 0.4 * std::sin(2 * kPi * 1.1 * t + 1.0));
}

void renderTone(const Instrument& in, const Voice& v, std::vector<float>& out)
{
    Envelope env(in, v.gate);
    const int64_t frames = env.frames();
    const int oscCount = in.voices;
    double phase[8], detune[8];
    Noise noise(v.seed);
    for (int j = 0; j < oscCount; ++j) {
        detune[j] = oscCount == 1 ? 1.0 : std::pow(2.0, (-in.spread / 2 + in.spread * j / (oscCount - 1)) / 1200.0);
        // Unison oscillators start at scattered phases, a single one at zero for a firm attack.
        phase[j] = oscCount == 1 ? 0.0 : 0.5 * (noise.next() + 1.0);
    }
    double modPhase = 0.0;
    Svf filter, band;
    const double level = in.gain * v.velocity / std::sqrt(double(oscCount));
    const int64_t limit = std::min<int64_t>(frames, int64_t(out.size()) - v.start);
    double pitchFactor = 1.0, fm = in.index;
    const double fmDecay = std::exp(-32.0 / (in.idecay * kSr));
    for (int64_t n = 0; n < limit; ++n) {
        if ((n & 31) == 0) {
            double t = double(n) / kSr;
            double vib = 0.0;
            if (in.vibrato > 0) {
                double fadeIn = std::clamp((t - in.vdelay) / 0.3, 0.0, 1.0);
                vib = in.vibrato * fadeIn * std::sin(2 * kPi * in.vrate * t);
            }
            const double bendCents = in.bend == 0.0 ? 0.0 : 100.0 * in.bend * std::min(1.0, t / in.btime);
            pitchFactor = std::pow(2.0, (vib + bendCents + warbleCents(v.warble, v.start + n)) / 1200.0);
            double cutoff = (in.cutoff + in.envmod * std::exp(-t / in.fdecay)) * v.bright;
            filter.set(cutoff, in.resonance);
            if (in.kind == InstrumentKind::Noise) band.set(v.freq * pitchFactor, in.focus);
            if (n > 0) fm *= fmDecay;
        }
        double dtBase = v.freq * pitchFactor / kSr;
        // The FM modulator's phase offset for the carrier, in cycles.
        const double modulation = in.kind == InstrumentKind::Fm ? fm * sinCycles(modPhase) / (2 * kPi) : 0.0;
        double s = 0.0;
        if (in.kind == InstrumentKind::Noise) {
            // The band-pass output scaled to unit gain at its centre, so that focus narrows the
            // band without making it louder.
            double centre;
            band.run(noise.next(), &centre);
            s = band.k * centre;
        }
        for (int j = 0; j < oscCount && in.kind != InstrumentKind::Noise; ++j) {
            double dt = dtBase * detune[j];
            double p = phase[j];
            switch (in.kind) {
            case InstrumentKind::Saw: s += 2.0 * p - 1.0 - polyBlep(p, dt); break;
            case InstrumentKind::Pulse: {
                double q = p + 1.0 - in.width;
                q -= std::floor(q);
                // Centred on zero: a narrow pulse has a mean of 2 width - 1.
                s += (p < in.width ? 1.0 : -1.0) + polyBlep(p, dt) - polyBlep(q, dt) - (2.0 * in.width - 1.0);
                break;
            }
            case InstrumentKind::Triangle: s += 4.0 * std::fabs(p - 0.5) - 1.0; break;
            case InstrumentKind::Sine: s += sinCycles(p); break;
            case InstrumentKind::Fm: s += sinCycles(p + modulation); break;
            default: break;
            }
            p += dt;
            phase[j] = p - std::floor(p);
        }
        if (in.kind == InstrumentKind::Fm) {
            modPhase += dtBase * in.ratio;
            modPhase -= std::floor(modPhase);
        }
        double y = filter.run(s);
        double amp = env.next(n);
        if (in.tremolo > 0) amp *= 1.0 - in.tremolo * 0.5 * (1.0 + sinCycles(in.trate * double(n) / kSr));
        out[size_t(v.start + n)] += float(y * amp * level);
    }
}

// Karplus-Strong: a noise burst circulating in a delay line one period long, averaged on each
// pass so that high partials die first, as on a plucked string.
void renderPluck(const Instrument& in, const Voice& v, std::vector<float>& out)
{
    const double period = kSr / v.freq;
    size_t size = 1;
    while (size < size_t(period) + 8) size <<= 1;
    std::vector<double> line(size, 0.0);
    const size_t mask = size - 1;
    const double delay = period - 0.5;  // the two-point average adds half a sample
    const size_t whole = size_t(delay);
    const double frac = delay - double(whole);
    const double holdLoss = std::pow(10.0, -3.0 / (in.ring * v.freq));
    const double releaseLoss = std::pow(10.0, -3.0 / (in.release * v.freq));
    const int64_t release = std::max<int64_t>(1, int64_t(in.release * kSr));
    const int64_t frames = v.gate + release;
    const int64_t burst = int64_t(period + 0.5);
    const double smooth = 0.08 + 0.92 * in.bright * in.bright;
    Noise noise(v.seed);
    Svf filter;
    filter.set(in.cutoff * v.bright, in.resonance);
    double excite = 0.0;
    const double level = in.gain * v.velocity;
    const int64_t limit = std::min<int64_t>(frames, int64_t(out.size()) - v.start);
    size_t w = 0;
    for (int64_t n = 0; n < limit; ++n) {
        double x = 0.0;
        if (n < burst) {
            excite += smooth * (noise.next() - excite);
            x = excite;
        }
        auto read = [&](size_t d) {
            double a = line[(w - d) & mask];
            double b = line[(w - d - 1) & mask];
            return a + (b - a) * frac;
        };
        double loss = n < v.gate ? holdLoss : releaseLoss;
        double y = x + loss * 0.5 * (read(whole) + read(whole + 1));
        line[w & mask] = y;
        ++w;
        double amp = n < v.gate ? 1.0 : 1.0 - double(n - v.gate) / double(release);
        out[size_t(v.start + n)] += float(filter.run(y) * amp * level);
    }
}

// exp(-t / tau) sampled at the output rate, one multiplication a sample.
struct Decay {
    double value = 1.0, factor;
    explicit Decay(double tau) : factor(std::exp(-1.0 / (tau * kSr))) {}
    double next()
    {
        double v = value;
        value *= factor;
        return v;
    }
};

// tanh's Pade approximant, close enough below |x| = 3 and clamped beyond.
double softSaturate(double x)
{
    x = std::clamp(x, -3.0, 3.0);
    return x * (27.0 + x * x) / (27.0 + 9.0 * x * x);
}

void renderDrum(const Instrument& in, const Voice& v, std::vector<float>& out)
{
    const double tune = in.tune, len = in.length;
    double seconds = 0.0;
    switch (v.lane) {
    case DrumLane::Kick: seconds = 0.5; break;
    case DrumLane::Snare: seconds = 0.35; break;
    case DrumLane::Hat: seconds = 0.1; break;
    case DrumLane::OpenHat: seconds = 0.6; break;
    case DrumLane::Clap: seconds = 0.4; break;
    case DrumLane::TomLow:
    case DrumLane::TomHigh: seconds = 0.6; break;
    case DrumLane::Shaker: seconds = 0.12; break;
    case DrumLane::Crash: seconds = 2.5; break;
    case DrumLane::Rim: seconds = 0.06; break;
    }
    const int64_t frames = int64_t(seconds * len * kSr);
    const int64_t limit = std::min<int64_t>(frames, int64_t(out.size()) - v.start);
    Noise noise(v.seed);
    Svf a, b;
    // Each lane's envelopes: body, noise and pitch sweeps, as decays from the hit.
    Decay d1(1.0), d2(1.0), d3(1.0);
    switch (v.lane) {
    case DrumLane::Kick: d1 = Decay(0.03); d2 = Decay(0.16 * len); d3 = Decay(0.0015); break;
    case DrumLane::Snare: a.set(1800 * tune, 0.1); d1 = Decay(0.01); d2 = Decay(0.045); d3 = Decay(0.07 * len); break;
    case DrumLane::Hat: a.set(7500 * tune, 0.2); d1 = Decay(0.016 * len); break;
    case DrumLane::OpenHat: a.set(6500 * tune, 0.2); d1 = Decay(0.11 * len); break;
    case DrumLane::Clap: a.set(1200 * tune, 0.55); d1 = Decay(0.004); d2 = Decay(0.07 * len); break;
    case DrumLane::TomLow:
    case DrumLane::TomHigh: d1 = Decay(0.05); d2 = Decay(0.17 * len); d3 = Decay(0.004); break;
    case DrumLane::Shaker: a.set(5500 * tune, 0.1); d1 = Decay(0.035 * len); break;
    case DrumLane::Crash: a.set(4200 * tune, 0.1); b.set(9000 * tune, 0.0); d1 = Decay(0.55 * len); break;
    case DrumLane::Rim: a.set(2500 * tune, 0.6); d1 = Decay(0.01); break;
    }
    // The clap's three quick bursts, 11 ms apart, restart its first decay.
    const int64_t clapBurst = int64_t(0.011 * kSr), clapTail = int64_t(0.03 * kSr);
    double phase = 0.0;
    const double level = in.gain * v.velocity;
    for (int64_t n = 0; n < limit; ++n) {
        // A short linear fade at the end of every hit keeps long decays from stopping abruptly.
        const double fade = std::min(1.0, double(frames - n) / 96.0);
        double s = 0.0;
        switch (v.lane) {
        case DrumLane::Kick: {
            phase += tune * (46.0 + 120.0 * d1.next()) / kSr;
            double body = sinCycles(phase) * d2.next();
            s = softSaturate(1.6 * body) + 0.35 * noise.next() * d3.next();
            break;
        }
        case DrumLane::Snare: {
            phase += tune * (180.0 + 40.0 * d1.next()) / kSr;
            double high;
            a.run(noise.next(), nullptr, &high);
            s = 0.6 * sinCycles(phase) * d2.next() + 0.5 * high * d3.next();
            break;
        }
        case DrumLane::Hat:
        case DrumLane::OpenHat: {
            double high;
            a.run(noise.next(), nullptr, &high);
            s = 0.6 * high * d1.next();
            break;
        }
        case DrumLane::Clap: {
            double band;
            a.run(noise.next(), &band, nullptr);
            if (n == clapBurst || n == 2 * clapBurst) d1.value = 1.0;
            double e = d1.next();
            if (n >= clapTail) e = std::max(e, 0.6 * d2.next());
            s = 2.2 * band * e;
            break;
        }
        case DrumLane::TomLow:
        case DrumLane::TomHigh: {
            double base = v.lane == DrumLane::TomLow ? 100.0 : 160.0;
            phase += tune * base * (1.0 + 0.45 * d1.next()) / kSr;
            s = sinCycles(phase) * d2.next() + 0.1 * noise.next() * d3.next();
            break;
        }
        case DrumLane::Shaker: {
            double high;
            a.run(noise.next(), nullptr, &high);
            s = 0.5 * high * std::min(1.0, double(n) / (0.008 * kSr)) * d1.next();
            break;
        }
        case DrumLane::Crash: {
            double high, high2;
            a.run(noise.next(), nullptr, &high);
            b.run(high, nullptr, &high2);
            s = (0.35 * high + 0.35 * high2) * d1.next() * std::min(1.0, double(n) / (0.002 * kSr));
            break;
        }
        case DrumLane::Rim: {
            phase += 1650.0 * tune / kSr;
            double band;
            a.run(noise.next(), &band, nullptr);
            s = (0.6 * sinCycles(phase) + 0.8 * band) * d1.next();
            break;
        }
        }
        out[size_t(v.start + n)] += float(s * level * fade);
    }
}

int64_t voiceFrames(const Instrument& in, const Voice& v)
{
    switch (in.kind) {
    case InstrumentKind::Kit: return int64_t(2.5 * in.length * kSr) + 1;
    default: return v.gate + std::max<int64_t>(1, int64_t(in.release * kSr));
    }
}

// A fourth-order Butterworth low-pass (two state-variable stages) over a whole part. A loop's
// filter runs through the part once first, so that its start is filtered as the end left it.
void steepLowPass(std::vector<float>& part, double cutoff, bool loop)
{
    Svf first, second;
    // Resonances for the stage Q values 0.5412 and 1.3066 of a fourth-order Butterworth filter.
    first.set(cutoff, 1.0 - 0.5 / 0.5412);
    second.set(cutoff, 1.0 - 0.5 / 1.3066);
    for (int pass = loop ? 0 : 1; pass < 2; ++pass)
        for (float& x : part) {
            const double y = second.run(first.run(x));
            if (pass == 1) x = float(y);
        }
}

std::vector<Voice> collectVoices(const Score& score, const std::vector<int64_t>& starts)
{
    std::vector<Voice> voices;
    int64_t step = 0;  // global step at the start of the current entry
    for (const Play& play : score.plays) {
        const Section& section = score.sections[size_t(play.section)];
        const int64_t entrySteps = int64_t(section.steps) * play.repeat;
        for (int rep = 0; rep < play.repeat; ++rep) {
            const int64_t sectionStart = step + int64_t(rep) * section.steps;
            for (const SectionPart& part : section.parts) {
                const Pattern& pattern = score.patterns[size_t(part.pattern)];
                for (int copy = 0; copy < section.steps / pattern.steps; ++copy) {
                    const int64_t patternStart = sectionStart + int64_t(copy) * pattern.steps;
                    for (size_t l = 0; l < pattern.lines.size(); ++l) {
                        const PatternLine& line = pattern.lines[l];
                        const Instrument& in = score.instruments[size_t(line.instrument)];
                        for (size_t ei = 0; ei < line.events.size(); ++ei) {
                            const NoteEvent& e = line.events[ei];
                            const int64_t at = patternStart + e.step;
                            const double u = double(at - step) / double(entrySteps);
                            Voice v;
                            v.instrument = line.instrument;
                            v.start = starts[size_t(at)];
                            v.gate = std::max<int64_t>(1, starts[size_t(at + e.steps)] - v.start);
                            double feel = 1.0;
                            if (score.humanize.time > 0 || score.humanize.level > 0) {
                                // Seeded by the note's place in the song, so that a pattern
                                // played again is not played exactly alike.
                                Noise jitter(mixSeed(uint64_t(at) * 1024 + l * 8 + 5, ei));
                                const int64_t shift = std::llround(jitter.next() * score.humanize.time * kSr);
                                v.start = std::max<int64_t>(0, v.start + shift);
                                feel = 1.0 + score.humanize.level * jitter.next();
                            }
                            double pitch = e.pitch + (in.kind == InstrumentKind::Kit ? 0 : part.transpose);
                            v.freq = 440.0 * std::pow(2.0, (pitch - 69.0 + play.detune.at(u) / 100.0) / 12.0);
                            v.velocity = std::min(1.0, e.velocity * feel) * play.gain.at(u);
                            v.bright = play.bright.at(u);
                            v.warble = play.warble.at(u);
                            v.lane = e.lane;
                            // Noise is seeded by the note's place in its pattern, so a pattern
                            // sounds the same each time it comes round, wherever it falls.
                            v.seed = mixSeed(uint64_t(part.pattern) * 4096 + l, ei);
                            voices.push_back(v);
                        }
                    }
                }
            }
        }
        step += entrySteps;
    }
    return voices;
}

// Feedback delay with a one-pole low-pass in its loop, so each echo is a little darker.
struct EchoLine {
    std::vector<float> buffer;
    size_t pos = 0;
    double feedback, tone, lp = 0.0;
    EchoLine(size_t frames, double feedback_, double toneHz)
        : buffer(std::max<size_t>(frames, 1), 0.0f), feedback(feedback_),
          tone(1.0 - std::exp(-2 * kPi * toneHz / kSr))
    {
    }
    double run(double in)
    {
        double out = buffer[pos];
        lp += tone * (out - lp);
        buffer[pos] = float(in + feedback * lp);
        if (++pos == buffer.size()) pos = 0;
        return out;
    }
};

// Mono Schroeder reverb: eight damped combs in parallel, four all-passes in series.
struct RoomReverb {
    struct Comb {
        std::vector<float> buf;
        size_t i = 0;
        double store = 0.0;
    };
    struct AllPass {
        std::vector<float> buf;
        size_t i = 0;
    };
    Comb combs[8];
    AllPass passes[4];
    double feedback, damp;
    RoomReverb(double size, double damping) : feedback(0.7 + 0.28 * size), damp(0.4 * damping)
    {
        static constexpr int kComb[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static constexpr int kPass[] = {556, 441, 341, 225};
        for (int c = 0; c < 8; ++c) combs[c].buf.assign(size_t(kComb[c] * kSr / 44100.0), 0.0f);
        for (int p = 0; p < 4; ++p) passes[p].buf.assign(size_t(kPass[p] * kSr / 44100.0), 0.0f);
    }
    double run(double in)
    {
        in *= 0.05;
        double sum = 0.0;
        for (Comb& c : combs) {
            double out = c.buf[c.i];
            c.store = out * (1.0 - damp) + c.store * damp;
            c.buf[c.i] = float(in + c.store * feedback);
            if (++c.i == c.buf.size()) c.i = 0;
            sum += out;
        }
        for (AllPass& p : passes) {
            double held = p.buf[p.i];
            double out = held - sum;
            p.buf[p.i] = float(sum + held * 0.5);
            if (++p.i == p.buf.size()) p.i = 0;
            sum = out;
        }
        return sum;
    }
};

} // namespace

std::vector<int64_t> stepStarts(const Score& score)
{
    std::vector<int64_t> starts;
    double seconds = score.lead;
    starts.push_back(int64_t(std::llround(seconds * kSr)));
    for (const Play& play : score.plays) {
        const int64_t entrySteps = int64_t(score.sections[size_t(play.section)].steps) * play.repeat;
        for (int64_t k = 0; k < entrySteps; ++k) {
            double tempo = play.tempo.at(double(k) / double(entrySteps));
            seconds += 60.0 / (tempo * score.stepsPerBeat);
            starts.push_back(int64_t(std::llround(seconds * kSr)));
        }
    }
    return starts;
}

Mix renderMix(const Score& score, bool keepParts)
{
    Mix mix;
    const std::vector<int64_t> starts = stepStarts(score);
    const std::vector<Voice> voices = collectVoices(score, starts);
    mix.songFrames = starts.back();

    int64_t outFrames = mix.songFrames;
    if (!score.loop)
        outFrames = score.length > 0 ? int64_t(std::llround(score.length * kSr))
                                     : mix.songFrames + int64_t(std::llround(score.tail * kSr));
    int64_t bufferFrames = outFrames;
    if (score.loop)
        for (const Voice& v : voices)
            bufferFrames = std::max(bufferFrames, v.start + voiceFrames(score.instruments[size_t(v.instrument)], v));

    const size_t count = score.instruments.size();
    std::vector<std::vector<float>> parts(count);
    std::vector<std::vector<const Voice*>> byInstrument(count);
    for (const Voice& v : voices) byInstrument[size_t(v.instrument)].push_back(&v);

    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i = next++; i < count; i = next++) {
            const Instrument& in = score.instruments[i];
            std::vector<float>& buffer = parts[i];
            buffer.assign(size_t(bufferFrames), 0.0f);
            for (const Voice* v : byInstrument[i]) {
                if (v->start >= bufferFrames) continue;
                switch (in.kind) {
                case InstrumentKind::Pluck: renderPluck(in, *v, buffer); break;
                case InstrumentKind::Kit: renderDrum(in, *v, buffer); break;
                default: renderTone(in, *v, buffer); break;
                }
            }
            if (score.loop) {
                // What rings on past the end is what the start hears on the next time round.
                for (int64_t n = outFrames; n < bufferFrames; ++n) buffer[size_t(n % outFrames)] += buffer[size_t(n)];
                buffer.resize(size_t(outFrames));
            }
            if (in.lowpass >= 20.0) steepLowPass(buffer, in.lowpass, score.loop);
        }
    };
    const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, unsigned(std::max<size_t>(count, 1)));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();

    std::vector<float> dry(size_t(outFrames), 0.0f), send(size_t(outFrames), 0.0f);
    for (size_t i = 0; i < count; ++i) {
        const float s = float(score.instruments[i].send);
        const std::vector<float>& p = parts[i];
        for (size_t n = 0; n < size_t(outFrames); ++n) {
            dry[n] += p[n];
            send[n] += s * p[n];
        }
    }

    const double stepSeconds = 60.0 / (score.tempo * score.stepsPerBeat);
    EchoLine delay(size_t(std::llround(score.delay.steps * stepSeconds * kSr)), score.delay.feedback, score.delay.tone);
    RoomReverb reverb(score.reverb.size, score.reverb.damp);
    // A DC blocker (one-pole high-pass near 10 Hz) on the final sum.
    const double blockPole = std::exp(-2 * kPi * 10.0 / kSr);
    double blockIn = 0.0, blockOut = 0.0;
    mix.samples.assign(size_t(outFrames), 0.0f);
    // A loop runs its effects through the whole song once first, so that the echoes at the
    // start are those of the end; a single pass would start them from silence.
    for (int pass = score.loop ? 0 : 1; pass < 2; ++pass)
        for (size_t n = 0; n < size_t(outFrames); ++n) {
            double echo = delay.run(send[n]);
            double room = reverb.run(send[n] + echo);
            double sum = dry[n] + score.delay.mix * echo + score.reverb.mix * room;
            blockOut = sum - blockIn + blockPole * blockOut;
            blockIn = sum;
            if (pass == 1) mix.samples[n] = float(blockOut);
        }

    if (!score.loop && score.fade > 0) {
        const int64_t fadeFrames = std::min<int64_t>(outFrames, int64_t(score.fade * kSr));
        for (int64_t i = 0; i < fadeFrames; ++i) {
            double x = double(i + 1) / double(fadeFrames);  // 1/F .. 1 towards the end
            mix.samples[size_t(outFrames - fadeFrames + i)] *= float(0.5 * (1.0 + std::cos(kPi * x)));
        }
    }
    if (keepParts) mix.parts = std::move(parts);
    return mix;
}

std::vector<int16_t> master(const Score& score, const std::vector<float>& mix)
{
    const double gain = std::pow(10.0, score.masterDb / 20.0);
    const double knee = 0.5;
    std::vector<double> shaped(mix.size());
    double peak = 0.0;
    for (size_t n = 0; n < mix.size(); ++n) {
        double x = double(mix[n]) * gain;
        double a = std::fabs(x);
        // Linear below the knee, a tanh shoulder above it that never reaches 1.
        if (a > knee) a = knee + (1.0 - knee) * std::tanh((a - knee) / (1.0 - knee));
        shaped[n] = std::copysign(a, x);
        peak = std::max(peak, a);
    }
    const double ceiling = std::pow(10.0, score.ceilingDb / 20.0);
    double scale = peak > 0 ? ceiling / peak : 0.0;
    if (score.hasLoudness) {
        // Scaled to the loudness target instead; the ceiling is then a limit that the caller
        // checks (a constant gain keeps a loop seamless, a limiter would not).
        std::vector<float> f(shaped.begin(), shaped.end());
        const double loudness = integratedLoudness(f, 0, f.size());
        scale = loudness > -200 ? std::pow(10.0, (score.loudness - loudness) / 20.0) : 0.0;
    }
    std::vector<int16_t> pcm(mix.size());
    for (size_t n = 0; n < mix.size(); ++n)
        pcm[n] = int16_t(std::lround(std::clamp(shaped[n] * scale, -1.0, 1.0) * 32767.0));
    return pcm;
}

} // namespace synth
