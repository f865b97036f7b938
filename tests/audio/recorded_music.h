// Compares a recording of the game's output with the music track it played: reads a float WAV,
// aligns its left channel with the looping track, and walks it frame by frame, counting the
// places where the recorded music breaks off (a gap, a skip or a repeat) and finds its place
// in the track again. Shared by the real-path audio test and the stress benchmark's checker.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace recorded_music {

// Interleaved stereo float frames of a WAV file written by parecord (format 3, 2 channels);
// empty when the file is not such a WAV.
inline std::vector<float> readFloatWav(const std::string& path, uint32_t& rate)
{
    std::vector<float> samples;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return samples;
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
    std::fclose(f);
    auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, &bytes[at], 4); return v; };
    auto u16 = [&](size_t at) { uint16_t v; std::memcpy(&v, &bytes[at], 2); return v; };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(&bytes[8], "WAVE", 4))
        return samples;
    bool floatStereo = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        if (!std::memcmp(&bytes[at], "fmt ", 4) && at + 24 <= bytes.size()) {
            uint16_t format = u16(at + 8);
            if (format == 0xFFFE && at + 34 <= bytes.size()) format = u16(at + 32);  // extensible
            floatStereo = format == 3 && u16(at + 10) == 2 && u16(at + 22) == 32;
            rate = u32(at + 12);
        } else if (!std::memcmp(&bytes[at], "data", 4)) {
            // A recorder stopped by a signal may leave the size unset: take the rest of the file.
            size_t length = bytes.size() - (at + 8);
            if (size != 0 && size != 0xFFFFFFFFu && size < length) length = size;
            if (!floatStereo) return samples;
            samples.resize(length / 4);
            std::memcpy(samples.data(), &bytes[at + 8], samples.size() * 4);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

struct Match {
    size_t firstFrame = 0;      // first audible recorded frame
    size_t lastFrame = 0;       // one past the last audible recorded frame
    size_t musicFrames = 0;     // recorded frames that equal the track's frame at their place
    size_t breaks = 0;          // places where the music broke off and picked up elsewhere
    size_t lostFrames = 0;      // recorded frames between firstFrame and lastFrame that match nothing
    size_t unequalChannels = 0; // frames whose left and right differ
    double correlation = 0.0;   // of the recorded left channel with the aligned track
    // The first breaks: recorded frame, how far the track jumped there (frames, + skips) once
    // the recording matched it again, and the recorded frames in between that match nothing
    // (`silent` when they are all below the audible level).
    struct Break {
        size_t frame;
        long long jump;
        size_t unmatched = 0;
        bool silent = false;
    };
    std::vector<Break> firstBreaks;
};

// Two frames match when they are the same 16-bit sample (the path carries float, so the only
// change allowed is rounding).
inline int16_t toSample(float v)
{
    const long s = std::lround(double(v) * 32768.0);
    return int16_t(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
}

inline Match matchRecording(const std::vector<float>& stereo, const int16_t* track, size_t trackFrames)
{
    Match m;
    const size_t frames = stereo.size() / 2;
    constexpr float audible = 1.0f / 4096.0f;
    while (m.firstFrame < frames && std::fabs(stereo[2 * m.firstFrame]) < audible) ++m.firstFrame;
    m.lastFrame = frames;
    while (m.lastFrame > m.firstFrame && std::fabs(stereo[2 * (m.lastFrame - 1)]) < audible) --m.lastFrame;
    if (m.firstFrame >= m.lastFrame || trackFrames < 64) return m;

    // Every run of 8 track samples, by value, to find a recorded place in the track.
    constexpr size_t key = 8;
    auto hashAt = [](auto&& sample, size_t at) {
        uint64_t h = 1469598103934665603ull;
        for (size_t k = 0; k < key; ++k) h = (h ^ uint16_t(sample(at + k))) * 1099511628211ull;
        return h;
    };
    std::unordered_multimap<uint64_t, size_t> places;
    auto trackSample = [&](size_t i) { return track[i % trackFrames]; };
    for (size_t p = 0; p < trackFrames; ++p) places.emplace(hashAt(trackSample, p), p);
    auto recorded = [&](size_t i) { return toSample(stereo[2 * i]); };
    // The track place from which the most frames (at least 64, at most 4800) equal the
    // recording from frame i on; periodic music has several, so the longest run wins and, among
    // equals, the one nearest to where the music was expected.
    auto locate = [&](size_t i, size_t expected, size_t& place) {
        if (i + 64 > m.lastFrame) return false;
        const size_t most = std::min<size_t>(4800, m.lastFrame - i);
        size_t best = 0, bestDistance = 0;
        size_t tried = 0;
        auto range = places.equal_range(hashAt(recorded, i));
        for (auto it = range.first; it != range.second && tried < 512; ++it, ++tried) {
            size_t k = 0;
            while (k < most && recorded(i + k) == trackSample(it->second + k)) ++k;
            const size_t gap = it->second > expected ? it->second - expected : expected - it->second;
            const size_t distance = std::min(gap, trackFrames - gap);
            if (k >= 64 && (k > best || (k == best && distance < bestDistance))) {
                best = k;
                bestDistance = distance;
                place = it->second;
            }
        }
        return best > 0;
    };

    double sumRT = 0, sumRR = 0, sumTT = 0;
    size_t place = 0;
    bool aligned = false;
    for (size_t i = m.firstFrame; i < m.lastFrame;) {
        if (stereo[2 * i] != stereo[2 * i + 1]) ++m.unequalChannels;
        if (aligned && recorded(i) == trackSample(place)) {
            const double r = stereo[2 * i], t = trackSample(place) / 32768.0;
            sumRT += r * t;
            sumRR += r * r;
            sumTT += t * t;
            ++m.musicFrames;
            ++i;
            place = (place + 1) % trackFrames;
            continue;
        }
        // Lost the music here: find where it goes on (a quiet stretch of the track may match
        // silence for a while, so search from this frame on).
        size_t at = i;
        size_t found = 0;
        while (at < m.lastFrame && !locate(at, (place + (at - i)) % trackFrames, found)) ++at;
        if (aligned && (at != i || found != place)) {
            ++m.breaks;
            if (m.firstBreaks.size() < 16) {
                long long jump = (long long)found - (long long)place - (long long)(at - i);
                const long long n = (long long)trackFrames;
                jump = ((jump % n) + n + n / 2) % n - n / 2;  // the shorter way round the loop
                bool silent = true;
                for (size_t k = i; k < at && silent; ++k) silent = std::fabs(stereo[2 * k]) < audible;
                m.firstBreaks.push_back({i, jump, at - i, silent});
            }
        }
        m.lostFrames += at - i;
        if (at >= m.lastFrame) break;
        i = at;
        place = found;
        aligned = true;
    }
    if (sumRR > 0 && sumTT > 0) m.correlation = sumRT / std::sqrt(sumRR * sumTT);
    return m;
}

} // namespace recorded_music
