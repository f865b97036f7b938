// Loudness of a mono 48 kHz signal as a loudness meter reads it: K-weighted, gated integrated
// loudness in LUFS (400 ms blocks every 100 ms, an absolute gate at -70 LUFS and a relative one
// 10 LU below), and the true peak in dBTP from a four-times oversampled copy, so that the peaks
// between samples, which a decoder or a converter makes, are counted as well.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace synth {

struct Loudness {
    double integrated = -999.0;  // LUFS; -999 when every block is below the absolute gate
    double truePeak = -999.0;    // dBTP
    double samplePeak = -999.0;  // dBFS
    double seconds = 0.0;
};

// Samples are full scale at 1.0. A mono signal counts with the weight of one channel. A sound
// shorter than a block (an effect) is measured as one block of its own length.
Loudness measureLoudness(const float* samples, size_t count);
Loudness measureLoudness(const std::vector<int16_t>& pcm);

// The gated integrated loudness of samples [from, to) alone: used to compare the sections of
// one track.
double integratedLoudness(const std::vector<float>& samples, size_t from, size_t to);

} // namespace synth
