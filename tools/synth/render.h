// Rendering a parsed score to mono samples at 48 kHz: every note is synthesised offline into its
// instrument's buffer, the buffers are mixed, sent through delay and reverb, and mastered.
#pragma once
#include "score.h"

#include <cstdint>
#include <vector>

namespace synth {

inline constexpr int kSampleRate = 48000;

// The sample at which each step of the arrangement starts, plus one entry for the end.
std::vector<int64_t> stepStarts(const Score& score);

struct Mix {
    std::vector<float> samples;              // before mastering
    std::vector<std::vector<float>> parts;   // each instrument's dry output, for reports
    int64_t songFrames = 0;                  // frames up to the end of the last step
};

// Renders and mixes. A looping score comes back exactly `songFrames` long with the tails of its
// end folded into its start and the effects settled as they would be on the second time round.
Mix renderMix(const Score& score, bool keepParts = false);

// Gain, soft clipping and normalisation to the score's ceiling, or to its loudness target when
// it has one; all memoryless or constant, so a seamless loop stays seamless.
std::vector<int16_t> master(const Score& score, const std::vector<float>& mix);

} // namespace synth
