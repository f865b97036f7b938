// The loudness meter: the K-weighting filter (a high shelf and a high-pass, with the 48 kHz
// coefficients of the broadcast loudness standard), mean squares of 400 ms blocks every 100 ms,
// both gates; and the true peak from four-times oversampling with a windowed-sinc filter.
#include "loudness.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace synth {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Mean square of each 400 ms block, blocks starting every 100 ms.
std::vector<double> blockPowers(const float* samples, size_t count)
{
    Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
    Biquad highPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
    constexpr size_t step = 4800, block = 19200;
    std::vector<double> stepPower;  // sum of squares of each 100 ms step
    double sum = 0.0;
    for (size_t n = 0; n < count; ++n) {
        const double y = highPass.run(shelf.run(samples[n]));
        sum += y * y;
        if ((n + 1) % step == 0) {
            stepPower.push_back(sum);
            sum = 0.0;
        }
    }
    std::vector<double> blocks;
    // A sound shorter than one block is one block of its own length.
    if (count < block) {
        if (count > 0) blocks.push_back((std::accumulate(stepPower.begin(), stepPower.end(), 0.0) + sum) / double(count));
        return blocks;
    }
    for (size_t k = 0; k + block / step <= stepPower.size(); ++k) {
        double s = 0.0;
        for (size_t j = 0; j < block / step; ++j) s += stepPower[k + j];
        blocks.push_back(s / double(block));
    }
    return blocks;
}

double toLufs(double power) { return power > 0 ? -0.691 + 10.0 * std::log10(power) : -999.0; }

double gatedLoudness(const std::vector<double>& blocks)
{
    double sum = 0.0;
    size_t n = 0;
    for (double p : blocks)
        if (toLufs(p) > -70.0) {
            sum += p;
            ++n;
        }
    if (n == 0) return -999.0;
    const double relativeGate = toLufs(sum / double(n)) - 10.0;
    sum = 0.0;
    n = 0;
    for (double p : blocks)
        if (toLufs(p) > -70.0 && toLufs(p) > relativeGate) {
            sum += p;
            ++n;
        }
    return n ? toLufs(sum / double(n)) : -999.0;
}

// The largest absolute value of the signal upsampled four times: each of the three phases
// between two samples is interpolated by a 48-tap Kaiser-windowed sinc.
double truePeak(const float* samples, size_t count)
{
    constexpr int factor = 4, half = 24;
    static const std::vector<double> taps = [] {
        std::vector<double> t(size_t(factor) * 2 * half);
        const double beta = 8.0;
        auto bessel0 = [](double x) {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 30; ++k) {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        for (int phase = 0; phase < factor; ++phase)
            for (int k = 0; k < 2 * half; ++k) {
                // Distance from the interpolated point to input sample k - half + 1, in samples.
                const double x = double(k - half + 1) - double(phase) / factor;
                const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
                const double w = x / half;
                const double window = std::fabs(w) >= 1.0 ? 0.0 : bessel0(beta * std::sqrt(1.0 - w * w)) / bessel0(beta);
                t[size_t(phase * 2 * half + k)] = sinc * window;
            }
        return t;
    }();
    double peak = 0.0;
    for (size_t n = 0; n < count; ++n) {
        peak = std::max(peak, std::fabs(double(samples[n])));
        for (int phase = 1; phase < factor; ++phase) {
            double s = 0.0;
            const double* t = &taps[size_t(phase * 2 * half)];
            for (int k = 0; k < 2 * half; ++k) {
                // The interpolated point lies between samples n and n + 1.
                const long i = long(n) + 1 - (k - half + 1);
                if (i >= 0 && size_t(i) < count) s += t[k] * samples[i];
            }
            peak = std::max(peak, std::fabs(s));
        }
    }
    return peak;
}

double toDb(double v) { return v > 0 ? 20.0 * std::log10(v) : -999.0; }

} // namespace

Loudness measureLoudness(const float* samples, size_t count)
{
    Loudness l;
    l.integrated = gatedLoudness(blockPowers(samples, count));
    l.truePeak = toDb(truePeak(samples, count));
    double peak = 0.0;
    for (size_t n = 0; n < count; ++n) peak = std::max(peak, std::fabs(double(samples[n])));
    l.samplePeak = toDb(peak);
    l.seconds = double(count) / 48000.0;
    return l;
}

Loudness measureLoudness(const std::vector<int16_t>& pcm)
{
    std::vector<float> f(pcm.size());
    for (size_t n = 0; n < pcm.size(); ++n) f[n] = float(pcm[n]) / 32768.0f;
    return measureLoudness(f.data(), f.size());
}

double integratedLoudness(const std::vector<float>& samples, size_t from, size_t to)
{
    to = std::min(to, samples.size());
    if (from >= to) return -999.0;
    return gatedLoudness(blockPowers(samples.data() + from, to - from));
}

} // namespace synth
