// The music synthesizer: score parsing (with the line of each error), the seamless loop, the
// render's extras (lead-in, humanising, pitch bends, loudness targets) and the loudness meter.
#include "loudness.h"
#include "render.h"
#include "score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace synth;

namespace {

const char* kHeader = "tempo 120\n"
                      "instrument lead saw gain=0.5\n"
                      "instrument drums kit\n";

Score parseOk(const std::string& text)
{
    Score score;
    ScoreError error;
    EXPECT_TRUE(parseScore(text, score, error)) << "line " << error.line << ": " << error.message;
    return score;
}

} // namespace

TEST(SynthScore, NoteNames)
{
    struct Case {
        const char* text;
        double pitch;  // negative: not a note
    };
    const Case cases[] = {{"c4", 60}, {"a4", 69}, {"C4", 60}, {"f#3", 54}, {"Bb5", 82}, {"b3", 59},
                          {"cb4", 59}, {"c0", 12}, {"h4", -1}, {"c", -1}, {"c10", -1}, {"c#", -1}, {"e4x", -1}};
    for (const Case& c : cases) {
        double pitch = -1;
        bool ok = parseNoteName(c.text, pitch);
        EXPECT_EQ(ok, c.pitch >= 0) << c.text;
        if (ok) {
            EXPECT_EQ(pitch, c.pitch) << c.text;
        }
    }
}

TEST(SynthScore, NoteTokensHoldsChordsRepeatsAndSharps)
{
    // One bar of 16 steps: c4 for 2 held 1 more, a rest, a chord twice at half level, a sharp
    // (not a comment), and a rest of 6; a '#' word starts the comment.
    Score score = parseOk(std::string(kHeader) +
                          "pattern p 1\n"
                          "lead c4:2 - . e4+g4:2*2@0.5 | f#4:2 .:6  # comment c4 c4\n"
                          "end\n"
                          "section s p\nplay s\n");
    ASSERT_EQ(score.patterns.size(), 1u);
    const auto& events = score.patterns[0].lines.at(0).events;
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].step, 0);
    EXPECT_EQ(events[0].steps, 3);
    EXPECT_EQ(events[1].step, 4);
    EXPECT_EQ(events[2].step, 4);
    EXPECT_EQ(events[2].pitch, 67);
    EXPECT_EQ(events[3].step, 6);
    EXPECT_EQ(events[4].velocity, 0.5);
    EXPECT_EQ(events[5].pitch, 66);
    EXPECT_EQ(events[5].step, 8);
}

TEST(SynthScore, LinesFillALayerThenStartAnother)
{
    Score score = parseOk(std::string(kHeader) +
                          "pattern p 2\n"
                          "lead c4:16\n"
                          "lead d4:16\n"
                          "lead e4:32\n"
                          "drums kick X...............\n"
                          "drums snare ................ ....X...........\n"
                          "drums kick ................\n"
                          "end\nsection s p\nplay s\n");
    const Pattern& p = score.patterns.at(0);
    // lead: one layer of two lines, then a second layer; kick and snare are layers of their own.
    ASSERT_EQ(p.lines.size(), 4u);
    EXPECT_EQ(p.lines[0].events.size(), 2u);
    EXPECT_EQ(p.lines[0].events[1].step, 16);
    EXPECT_EQ(p.lines[1].events.size(), 1u);
    EXPECT_EQ(p.lines[2].events.size(), 1u);
    EXPECT_EQ(p.lines[3].events.at(0).step, 20);
    EXPECT_EQ(p.lines[3].events.at(0).lane, DrumLane::Snare);
}

TEST(SynthScore, ErrorsNameTheirLine)
{
    struct Case {
        const char* body;  // after the three header lines
        int line;
        const char* words;  // part of the message
    };
    const Case cases[] = {
        {"tempi 100\n", 4, "unknown command"},
        {"tempo fast\n", 4, "not a number"},
        {"instrument lead saw\n", 4, "defined twice"},
        {"instrument x organ\n", 4, "unknown instrument kind"},
        {"instrument x saw cutof=100\n", 4, "unknown setting"},
        {"instrument x saw cutoff=5\n", 4, "between"},
        {"pattern p 1\nbass c4:16\nend\n", 5, "unknown instrument"},
        {"pattern p 1\nlead c4:12 d4:8\nend\n", 5, "runs to 20 steps"},
        {"pattern p 1\nlead c4:8\nlead d4:4\nend\n", 6, "stops after 12 steps"},
        {"pattern p 1\nlead c4:16\n", 4, "has no 'end'"},
        {"pattern p 1\nlead h4:16\nend\n", 5, "'h4' is not a note"},
        {"pattern p 1\nlead c4:16@2\nend\n", 5, "velocity"},
        {"pattern p 1\nlead - c4:15\nend\n", 5, "no note to hold"},
        {"pattern p 1\nlead c4+:16\nend\n", 5, "ends in '+'"},
        {"pattern p 1\ndrums bongo X...............\nend\n", 5, "unknown drum lane"},
        {"pattern p 1\ndrums kick X..Y............\nend\n", 5, "unknown drum hit"},
        {"end\n", 4, "outside a pattern"},
        {"pattern p 2\nlead c4:32\nend\npattern q 3\nlead c4:48\nend\nsection s p q\n", 10, "does not divide"},
        {"pattern p 1\nlead c4:16\nend\nsection s p\nplay t\n", 8, "unknown section"},
        {"pattern p 1\nlead c4:16\nend\nsection s p\nplay s tempo=100>90>80\n", 8, "ramp"},
        {"pattern p 1\nlead c4:16\nend\nsection s p\nplay s x0\n", 8, "repeat"},
        {"loop\npattern p 1\nlead c4:16\nend\nsection s p\nplay s tempo=120>100\n", 9, "one tempo"},
        {"pattern p 1\nlead c4:16\nend\nsection s p\n", 0, "no 'play'"},
        {"pattern p 1\nlead c4:16\nend\nsection s p\nplay s\ntempo 100\n", 9, "before the first 'play'"},
        {"loop\nlength 10\n", 5, "looping score has no 'length'"},
        {"fade 2\nloop\n", 5, "looping score has no 'length', 'fade' or 'lead'"},
        {"loop\nlead 0.2\n", 5, "looping score has no 'lead'"},
        {"humanize time=0.5\n", 4, "between"},
        {"loudness -3\n", 4, "between"},
    };
    for (const Case& c : cases) {
        Score score;
        ScoreError error;
        EXPECT_FALSE(parseScore(std::string(kHeader) + c.body, score, error)) << c.body;
        EXPECT_EQ(error.line, c.line) << c.body << error.message;
        EXPECT_NE(error.message.find(c.words), std::string::npos) << c.body << " -> " << error.message;
    }
}

TEST(SynthRender, StepStartsFollowTheTempoRamp)
{
    // 120 bpm, 4 steps a beat: a step is 6000 frames; a ramp to 60 bpm stretches the steps.
    Score score = parseOk(std::string(kHeader) +
                          "pattern p 1\nlead c4:16\nend\nsection s p\n"
                          "play s\nplay s tempo=120>60\n");
    const auto starts = stepStarts(score);
    ASSERT_EQ(starts.size(), 33u);
    EXPECT_EQ(starts[16], 96000);
    EXPECT_EQ(starts[17] - starts[16], 6000);
    EXPECT_GT(starts[32] - starts[31], 11000);
    EXPECT_LT(starts[32] - starts[31], 12000);
}

// A loop must sound as the song does when it comes round the second time: the note that rings
// over the end, the echoes and the reverb all carry into the start.
TEST(SynthRender, LoopStartHearsTheEndsTails)
{
    const std::string body = "delay steps=3 feedback=0.3 mix=0.5\n"
                             "reverb size=0.8 mix=1\n"
                             "instrument pad saw voices=3 spread=20 release=1.5 send=0.5\n"
                             "instrument pluck pluck ring=3 release=0.5 send=0.5 lowpass=9000\n"
                             "pattern p 2\n"
                             "pad c4:8 e4:8 g4:16\n"
                             "pluck c5:4 . . . . g5:24\n"
                             "drums kick X...x...X...x... X...x...X...x.XX\n"
                             "drums crash ................ ...............X\n"
                             "end\nsection s p\n";
    const Score loop = parseOk(std::string(kHeader) + "loop\n" + body + "play s\n");
    // The same song played twice, cut exactly at the end of the second time.
    const Score twice = parseOk(std::string(kHeader) + "length 8\n" + body + "play s x2\n");
    const Mix a = renderMix(loop);
    const Mix b = renderMix(twice);
    const size_t frames = 4 * size_t(kSampleRate);  // two bars at 120 bpm
    ASSERT_EQ(a.samples.size(), frames);
    ASSERT_EQ(b.samples.size(), 2 * frames);
    double worst = 0.0, level = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        worst = std::max(worst, double(std::fabs(a.samples[i] - b.samples[frames + i])));
        level = std::max(level, double(std::fabs(b.samples[frames + i])));
    }
    EXPECT_GT(level, 0.1);
    EXPECT_LT(worst, 1e-4 * level);
    // The wrap itself is no bigger a step than the song's own steps near it.
    const auto pcm = master(loop, a.samples);
    int largest = 0;
    for (size_t i = 1; i < 480; ++i) largest = std::max(largest, std::abs(pcm[frames - i] - pcm[frames - i - 1]));
    EXPECT_LE(std::abs(pcm.front() - pcm.back()), largest);
    // Rendering runs on several threads; the result must not depend on how they were scheduled.
    EXPECT_EQ(renderMix(loop).samples, a.samples);
}

TEST(SynthRender, MasterPutsThePeakAtTheCeiling)
{
    Score score;
    score.ceilingDb = -6.0;
    std::vector<float> mix = {0.0f, 0.25f, -1.0f, 40.0f, -0.1f};
    const auto pcm = master(score, mix);
    const int16_t ceiling = int16_t(std::lround(std::pow(10.0, -6.0 / 20.0) * 32767.0));
    EXPECT_EQ(pcm[3], ceiling);
    EXPECT_EQ(pcm[0], 0);
    // Below the knee the shape is linear; above it louder stays louder but is squeezed.
    EXPECT_GT(pcm[1], 0);
    EXPECT_LT(pcm[2], 0);
    EXPECT_LT(-pcm[2], pcm[3]);
    EXPECT_GT(double(-pcm[2]) / pcm[1], 3.0);
    EXPECT_LT(double(-pcm[2]) / pcm[1], 4.0);
}

TEST(SynthLoudness, SineGatesAndTruePeak)
{
    auto sine = [](double amplitude, double hz, double phase, size_t frames) {
        std::vector<float> v(frames);
        for (size_t n = 0; n < frames; ++n)
            v[n] = float(amplitude * std::sin(2 * 3.14159265358979 * hz * double(n) / 48000.0 + phase));
        return v;
    };
    // A 1 kHz sine of peak 0.1 on one channel reads -23 LUFS (the meter's calibration point).
    std::vector<float> tone = sine(0.1, 1000, 0, 5 * 48000);
    EXPECT_NEAR(measureLoudness(tone.data(), tone.size()).integrated, -23.0, 0.1);
    // Silence falls under the absolute gate, a part 20 dB down under the relative one: neither
    // lowers the reading.
    std::vector<float> gated = tone;
    gated.insert(gated.end(), 5 * 48000, 0.0f);
    const std::vector<float> quiet = sine(0.01, 1000, 0, 5 * 48000);
    gated.insert(gated.end(), quiet.begin(), quiet.end());
    // (the blocks that straddle the tone's end count, at a little less)
    EXPECT_NEAR(measureLoudness(gated.data(), gated.size()).integrated, -23.0, 0.2);
    // A quarter-rate sine sampled 45 degrees off its crests: samples at -3 dB, true peak 0 dB.
    const std::vector<float> between = sine(0.5, 12000, 3.14159265358979 / 4, 48000);
    const Loudness l = measureLoudness(between.data(), between.size());
    EXPECT_NEAR(l.samplePeak, 20 * std::log10(0.5) - 3.01, 0.05);
    EXPECT_NEAR(l.truePeak, 20 * std::log10(0.5), 0.1);
    // Shorter than a block (an effect): measured over its own length, not "no reading".
    const std::vector<float> blip = sine(0.1, 1000, 0, 9600);
    EXPECT_NEAR(measureLoudness(blip.data(), blip.size()).integrated, -23.0, 0.2);
}

TEST(SynthRender, LeadInLoudnessTargetAndBend)
{
    const std::string song = "pattern p 1\nlead a4:16\nend\nsection s p\n";
    // A lead-in is silence before the first step; the loudness target replaces the peak one.
    const Score score = parseOk(std::string(kHeader) + "lead 0.25\nloudness -20\nceiling -1\n" + song + "play s\n");
    EXPECT_EQ(stepStarts(score).front(), 12000);
    const std::vector<int16_t> pcm = master(score, renderMix(score).samples);
    ASSERT_GT(pcm.size(), 12000u);
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.begin() + 12000, [](int16_t v) { return v == 0; }));
    EXPECT_NEAR(measureLoudness(pcm).integrated, -20.0, 0.05);
    // A bend of an octave, reached at once, doubles the pitch: count the rising zero crossings.
    auto crossings = [&](const char* instrument) {
        const Score s = parseOk(std::string(kHeader) + instrument + "pattern p 1\ntone a4:16\nend\nsection s p\nplay s\n");
        const std::vector<float> out = renderMix(s).samples;
        int n = 0;
        for (size_t i = 24000; i < 48000; ++i) n += out[i - 1] < 0 && out[i] >= 0;
        return n;  // over half a second
    };
    EXPECT_NEAR(crossings("instrument tone sine\n"), 220, 2);
    EXPECT_NEAR(crossings("instrument tone sine bend=12 btime=0.001\n"), 440, 2);
}

TEST(SynthRender, HumanizeMovesOnsetsALittleAndRepeatably)
{
    // Sixteen rim hits a step apart (6000 frames): each must start within 10 ms of its step,
    // some off it, and two renders alike.
    const std::string body = "pattern p 1\ndrums rim XXXXXXXXXXXXXXXX\nend\nsection s p\nplay s\n";
    const Score score = parseOk(std::string(kHeader) + "humanize time=0.01 level=0.2\n" + body);
    const std::vector<float> out = renderMix(score).samples;
    EXPECT_EQ(renderMix(score).samples, out);
    int moved = 0;
    for (int hit = 1; hit < 16; ++hit) {
        const size_t step = size_t(hit) * 6000;
        // A rim hit lasts 60 ms: the onset is the first loud sample after the quiet before it.
        size_t onset = step - 2000;
        while (onset < step + 2000 && std::fabs(out[onset]) < 1e-3f) ++onset;
        ASSERT_LT(onset, step + 2000) << "hit " << hit;
        EXPECT_LE(std::abs(long(onset) - long(step)), 481) << "hit " << hit;
        moved += std::abs(long(onset) - long(step)) > 4;
    }
    EXPECT_GT(moved, 5);
}
