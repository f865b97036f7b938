// korvantide-synth: renders a score file to a 48 kHz mono 16-bit WAV and prints its levels;
// --report adds each instrument's level and the loudness of the mix in each arrangement entry,
// to see that every section has the parts it should and that a chorus stands out. --compare
// checks a decoded copy of a rendered track: the same number of frames (the encoder's delay and
// padding removed), and for a loop, how the decoded end joins the decoded start. --measure
// prints the integrated loudness, true peak and length of WAV files and, given a window, fails
// for a file outside it.
#include "loudness.h"
#include "render.h"
#include "score.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The header fields are written one at a time, so no struct padding or host layout reaches the
// file. The result is false when the file cannot be opened or the stream has failed by the end.
bool writeWav(const char* path, const std::vector<int16_t>& pcm)
{
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    // Splits the value by shifts, low byte first as WAV requires, so the output is the same on a
    // host of either byte order.
    auto u32 = [&](uint32_t v) {
        unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        out.write(reinterpret_cast<char*>(b), 4);
    };
    auto u16 = [&](uint16_t v) {
        unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
        out.write(reinterpret_cast<char*>(b), 2);
    };
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk with
    // its header and 8 of the data chunk's header, then the samples. One second at 48 kHz is 96000
    // data bytes and gives 96036.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // integer PCM
    u16(1);  // mono
    u32(synth::kSampleRate);
    // Bytes per second: one channel of two bytes per frame. The next two fields, bytes per frame
    // and bits per sample, must agree with it if the sample format ever changes.
    u32(synth::kSampleRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    std::vector<unsigned char> data(pcm.size() * 2);
    // The cast to unsigned comes before the shift, so a negative sample is split as its two's
    // complement bits: -2 is 0xFFFE and is stored as FE FF.
    for (size_t i = 0; i < pcm.size(); ++i) {
        data[2 * i] = uint8_t(uint16_t(pcm[i]));
        data[2 * i + 1] = uint8_t(uint16_t(pcm[i]) >> 8);
    }
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return bool(out);
}

// Takes an amplitude relative to full scale, so callers with 16-bit values divide by 32768 first:
// 0.5 gives about -6.02. Zero gives -999, the loudness meter's mark for silence, instead of minus
// infinity.
double dbfs(double v) { return v > 0 ? 20.0 * std::log10(v) : -999.0; }

// The samples of a 16-bit mono PCM WAV; false for anything else.
bool readWav(const char* path, std::vector<int16_t>& pcm)
{
    // A file that cannot be opened leaves bytes empty and is refused by the length test below.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
    // Set by the format chunk, which has to come before the data chunk: without it the samples
    // could not be interpreted, and the file is refused.
    bool format = false;
    // The loop runs only while a whole 8-byte chunk header is left, so body never passes the end
    // and the subtraction below cannot wrap.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = u32(at + 4);
        size_t body = at + 8;
        // Streamed WAVs may carry a placeholder size; take what is there.
        size_t available = std::min<size_t>(size, bytes.size() - body);
        // Offsets 0, 2 and 14 of the chunk hold the format tag, the channel count and the bits per
        // sample. Tag 1 is plain PCM, so files with an extensible or float tag are refused.
        if (bytes.compare(at, 4, "fmt ") == 0 && available >= 16)
            format = u16(body) == 1 && u16(body + 2) == 1 && u16(body + 14) == 16;
        if (bytes.compare(at, 4, "data") == 0) {
            if (!format) return false;
            // An odd last byte is half a sample and is dropped by the division.
            pcm.resize(available / 2);
            for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(u16(body + 2 * i));
            return true;
        }
        // RIFF chunks start at even offsets and the padding byte is not part of the size: a chunk
        // of 5 bytes is followed by the next header 6 bytes after its body starts.
        at = body + size + (size & 1);
    }
    return false;
}

// Only unreadable input or a wrong length makes this return 1. The coding error and the loop seam
// are printed for a person to judge and do not change the status.
int compare(const char* originalPath, const char* decodedPath, bool loop)
{
    std::vector<int16_t> original, decoded;
    if (!readWav(originalPath, original) || !readWav(decodedPath, decoded)) {
        std::fprintf(stderr, "--compare needs two 16-bit mono WAV files\n");
        return 1;
    }
    std::printf("%s: %zu frames, %s: %zu frames\n", originalPath, original.size(), decodedPath, decoded.size());
    // The minimum length also ensures that the averages, front() and back(), and the percentile
    // indexes below have data to work on.
    if (original.size() != decoded.size() || decoded.size() < 1000) {
        std::fprintf(stderr, "the decoded track is not frame for frame the rendered one\n");
        return 1;
    }
    double errorSum = 0.0, peak = 0.0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        const double e = double(decoded[i]) - original[i];
        errorSum += e * e;
        peak = std::max(peak, std::fabs(double(decoded[i])));
    }
    std::printf("decoded peak %.2f dBFS, coding error RMS %.1f of 32768\n", dbfs(peak / 32768.0),
                std::sqrt(errorSum / double(decoded.size())));
    if (loop) {
        // The sizes of all sample-to-sample steps inside the track, as a scale for the step at the
        // wrap: a seam that most steps exceed does not stand out.
        std::vector<int> steps(decoded.size() - 1);
        for (size_t i = 1; i < decoded.size(); ++i) steps[i - 1] = std::abs(decoded[i] - decoded[i - 1]);
        const int seam = std::abs(decoded.front() - decoded.back());
        const size_t below = size_t(std::count_if(steps.begin(), steps.end(), [&](int s) { return s < seam; }));
        // Returns the k-th smallest step. nth_element reorders steps on each call, which is
        // harmless because the later uses depend on the values and not on their order.
        auto rank = [&](size_t k) {
            std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(k), steps.end());
            return steps[k];
        };
        const int originalSeam = std::abs(original.front() - original.back());
        // With 48000 frames there are 47999 steps, and the 99.9th percentile is index 47951,
        // leaving 47 entries above it.
        const int median = rank(steps.size() / 2), high = rank(steps.size() * 999 / 1000);
        std::printf("loop seam: decoded last-to-first step %d (rendered %d); %.1f%% of the track's steps are "
                    "smaller; median step %d, 99.9th percentile %d, largest %d\n",
                    seam, originalSeam, 100.0 * double(below) / double(steps.size()), median, high,
                    *std::max_element(steps.begin(), steps.end()));
    }
    return 0;
}


// An empty range gives 0 instead of dividing by zero, and dbfs then shows it as -999.
double rms(const float* p, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum += double(p[i]) * p[i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

void report(const synth::Score& score, const synth::Mix& mix, const std::vector<int16_t>& pcm)
{
    const std::vector<int64_t> starts = synth::stepStarts(score);
    std::vector<float> mastered(pcm.size());
    for (size_t n = 0; n < pcm.size(); ++n) mastered[n] = float(pcm[n]) / 32768.0f;
    std::printf("%-14s %7s %6s", "entry", "start", "LUFS");
    for (const synth::Instrument& in : score.instruments) std::printf(" %8.8s", in.name.c_str());
    std::printf("\n");
    size_t step = 0;
    for (const synth::Play& play : score.plays) {
        const synth::Section& section = score.sections[size_t(play.section)];
        // step counts through the whole arrangement: an entry of 16 steps repeated 4 times covers
        // 64. The last entry reads starts at the total step count, so that table needs an entry
        // for the end of the last step.
        size_t end = step + size_t(section.steps) * size_t(play.repeat);
        int64_t a = starts[step], b = starts[end];
        std::printf("%-14.14s %6.1fs %6.1f", section.name.c_str(), double(a) / synth::kSampleRate,
                    synth::integratedLoudness(mastered, size_t(a), size_t(b)));
        for (const std::vector<float>& part : mix.parts) {
            // A part may be shorter than the track. Only the frames it has inside the entry are
            // averaged, and an entry wholly after its end shows -999.
            int64_t to = std::min<int64_t>(b, int64_t(part.size()));
            double level = to > a ? rms(part.data() + a, size_t(to - a)) : 0.0;
            std::printf(" %8.1f", dbfs(level));
        }
        std::printf("\n");
        step = end;
    }
}

// --measure [--window LUFS TOLERANCE] [--max-true-peak DBTP] FILE.wav...
int measure(int argc, char** argv)
{
    // A negative tolerance means that no window was given, and the peak limit of 1000 dB is out of
    // reach for 16-bit samples, so without options nothing but an unreadable file fails.
    double target = 0.0, tolerance = -1.0, peakLimit = 1000.0;
    int i = 2;
    // Options must precede the files, since the first argument without two dashes ends this loop.
    // An option lacking its values falls through to the unknown-option message.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        if (std::strcmp(argv[i], "--window") == 0 && i + 2 < argc) {
            target = std::atof(argv[i + 1]);
            tolerance = std::atof(argv[i + 2]);
            i += 2;
        } else if (std::strcmp(argv[i], "--max-true-peak") == 0 && i + 1 < argc) {
            peakLimit = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "--measure: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (i == argc) {
        std::fprintf(stderr, "--measure needs at least one WAV file\n");
        return 2;
    }
    // One failure sets the status for the whole run, but the remaining files are still measured
    // and reported.
    int status = 0;
    for (; i < argc; ++i) {
        std::vector<int16_t> pcm;
        if (!readWav(argv[i], pcm)) {
            std::fprintf(stderr, "%s: not a 16-bit mono WAV\n", argv[i]);
            status = 1;
            continue;
        }
        const synth::Loudness l = synth::measureLoudness(pcm);
        std::printf("%s: %.1f LUFS integrated, true peak %.2f dBTP, sample peak %.2f dBFS, %.3f s\n", argv[i],
                    l.integrated, l.truePeak, l.samplePeak, l.seconds);
        // The edges belong to the window: with -16 and 1, a file at -17.0 passes and one at -17.2
        // fails. A silent file, at -999, is normally far outside.
        if (tolerance >= 0 && std::fabs(l.integrated - target) > tolerance) {
            std::fprintf(stderr, "%s: %.1f LUFS is outside the window of %.1f +- %.1f LUFS\n", argv[i], l.integrated,
                         target, tolerance);
            status = 1;
        }
        if (l.truePeak > peakLimit) {
            std::fprintf(stderr, "%s: the true peak %.2f dBTP is above %.2f dBTP\n", argv[i], l.truePeak, peakLimit);
            status = 1;
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--compare") == 0)
        return compare(argv[2], argv[3], argc == 5 && std::strcmp(argv[4], "--loop") == 0);
    if (argc >= 2 && std::strcmp(argv[1], "--measure") == 0) return measure(argc, argv);
    bool withReport = false;
    const char* paths[2] = {nullptr, nullptr};
    int count = 0;
    // --report may stand anywhere among the arguments. A third path sets count to 3, which no
    // later argument changes, so the usage text follows.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--report") == 0) withReport = true;
        else if (count < 2) paths[count++] = argv[i];
        else count = 3;
    }
    if (count != 2) {
        std::fprintf(stderr, "usage: korvantide-synth [--report] SCORE OUT.wav\n"
                             "       korvantide-synth --compare RENDERED.wav DECODED.wav [--loop]\n"
                             "       korvantide-synth --measure [--window LUFS TOLERANCE] [--max-true-peak DBTP] "
                             "FILE.wav...\n");
        return 2;
    }
    std::ifstream in(paths[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", paths[0]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    synth::Score score;
    synth::ScoreError error;
    if (!synth::parseScore(text.str(), score, error)) {
        std::fprintf(stderr, "%s:%d: %s\n", paths[0], error.line, error.message.c_str());
        return 1;
    }
    // The separate parts are needed only by report, so the same flag is passed here and decides
    // below whether report runs.
    synth::Mix mix = synth::renderMix(score, withReport);
    std::vector<int16_t> pcm = synth::master(score, mix.samples);
    // The file is written before the levels are checked, so a track that breaks its ceiling can
    // still be listened to although the exit status is 1.
    if (!writeWav(paths[1], pcm)) {
        std::fprintf(stderr, "%s: cannot write\n", paths[1]);
        return 1;
    }
    double peak = 0.0, sum = 0.0;
    for (int16_t s : pcm) {
        peak = std::max(peak, std::fabs(double(s)));
        sum += double(s) * s;
    }
    const double frames = double(pcm.size());
    const synth::Loudness loudness = synth::measureLoudness(pcm);
    std::printf("%s: %zu frames (%.3f s), peak %.2f dBFS, RMS %.2f dBFS, %.1f LUFS, true peak %.2f dBTP\n", paths[1],
                pcm.size(), frames / synth::kSampleRate, dbfs(peak / 32768.0),
                dbfs(std::sqrt(sum / std::max(frames, 1.0)) / 32768.0), loudness.integrated, loudness.truePeak);
    if (score.loop && pcm.size() > 2) {
        // The wrap from the last frame to the first, against the largest step around it.
        int largest = 0;
        for (size_t i = 1; i < 480; ++i) {
            largest = std::max(largest, std::abs(pcm[i] - pcm[i - 1]));
            largest = std::max(largest, std::abs(pcm[pcm.size() - i] - pcm[pcm.size() - i - 1]));
        }
        // A wrap step well above its neighbours is likely to be heard as a click each time the
        // track repeats.
        std::printf("loop seam: last-to-first step %d, largest step within 10 ms of it %d\n",
                    std::abs(pcm.front() - pcm.back()), largest);
    }
    if (withReport) report(score, mix, pcm);
    // The ceiling is enforced only for a score that sets a loudness. The test comes last so that
    // the levels and the report are printed even when it fails.
    if (score.hasLoudness && loudness.truePeak > score.ceilingDb) {
        std::fprintf(stderr, "%s: at %.1f LUFS the true peak is %.2f dBTP, above the ceiling of %.2f dBTP: "
                             "raise 'master' (denser) or lower 'loudness'\n",
                     paths[0], score.loudness, loudness.truePeak, score.ceilingDb);
        return 1;
    }
    return 0;
}
