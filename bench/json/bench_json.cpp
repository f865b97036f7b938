// JSON5 reader throughput against nlohmann::json, on generated files: a recording-like plain JSON
// file (as the writer lays recordings out) and a content-like JSON5 file (comments, unquoted
// names, single quotes, trailing commas). run.sh adds the reference JavaScript json5 parser.
//
//   bench_json --data DIR [--generate-only] [benchmark flags]
//
// The files are generated into DIR when missing (deterministically, about 10 MB each).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/json5_reader.h"
#include "data/json_writer.h"

namespace {

// Loads two input texts from disk, or builds and saves them, checks that both parse, then times
// the parsers over them. main sets dataDir before anything else because both path functions read
// it on every call. ensureFile then fills recordingText and contentText, and the registered
// benchmarks keep pointers to these globals, so the texts must be complete before the run and
// unchanged during it. The from-file benchmark reads the disk again in each iteration and uses its
// text only for the byte count.
constexpr std::size_t targetBytes = 10u << 20;
std::string dataDir = ".";
std::string recordingText;
std::string contentText;

std::string recordingPath() { return dataDir + "/recording_like.json"; }
std::string contentPath() { return dataDir + "/content_like.json5"; }

// A small deterministic generator, so every run measures the same bytes.
struct Lcg {
    uint64_t state = 0x2545F4914F6CDD1Dull;
    uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Dropping the low 33 bits leaves a value below 2^31. The low bits of a generator modulo
        // 2^64 repeat after short periods, and below() would expose them through its remainder.
        return static_cast<uint32_t>(state >> 33);
    }
    // n must not be zero. The result runs from 0 to n - 1.
    uint32_t below(uint32_t n) { return next() % n; }
};

// Frames of key changes, written by the game's own writer as a recording is saved.
std::string makeRecording()
{
    static const int keys[] = {0x57, 0x41, 0x53, 0x44, 0x25, 0x26, 0x27, 0x28, 0x58, 0x5A, 0x20, 0x0D, 0x1B};
    Lcg rng;
    JsonValue root(JsonArray);
    // A running guess at the written size, since the text exists only after the whole tree is
    // built. The real file can be somewhat larger or smaller than targetBytes.
    std::size_t estimate = 0;
    uint64_t frame = 0;
    while (estimate < targetBytes) {
        // Advances by 1 to 30, so frame numbers strictly increase and never repeat.
        frame += 1 + rng.below(30);
        JsonValue& f = root.append();
        f = JsonObject;
        f.member("frame") = frame;
        JsonValue& changes = f.member("newKeyStates") = JsonArray;
        int count = 1 + static_cast<int>(rng.below(3));
        for (int i = 0; i < count; ++i) {
            JsonValue& entry = changes.append();
            entry = JsonObject;
            // The bound must match the number of entries in keys.
            entry.member("key") = keys[rng.below(13)];
            entry.member("state") = 2 + static_cast<int>(rng.below(2));
        }
        // A fixed share per frame plus a share per key change: two changes add 62 + 116 = 178
        // bytes.
        estimate += 62 + 58 * static_cast<std::size_t>(count);
    }
    return jsonText(root, "  ");
}

// Prefab-like entries in hand-written JSON5 style.
std::string makeContent()
{
    static const char* types[] = {"Zombie", "Player", "Arena", "Scenery", "Flamingo", "Pineapple"};
    Lcg rng;
    std::string text = "// Generated content-like file: prefabs in the style of the game's data.\n{\n";
    char line[256];
    // The size is tested before each entry, so the text passes the target by less than one entry,
    // plus the closing brace. n makes each entry name unique.
    for (int n = 0; text.size() < targetBytes; ++n) {
        const char* type = types[rng.below(6)];
        std::snprintf(line, sizeof line, "  // %s number %d\n  entry%d: {\n    _type: '%s',\n", type, n, n, type);
        text += line;
        std::snprintf(line, sizeof line, "    imageKey: 'sprite%u', // first frame\n", rng.below(100));
        text += line;
        // Dividing by 8 gives x in steps of 0.125, which three decimals print exactly. A size draw
        // of 7 gives 0.5 + 1.75 = 2.25.
        std::snprintf(line, sizeof line, "    position: [%.3f, %.2f,],\n    size: %.2f,\n",
                      rng.below(100000) / 8.0, rng.below(4000) / 16.0 - 100.0, 0.5 + rng.below(8) / 4.0);
        text += line;
        std::snprintf(line, sizeof line, "    /* movement */ speed: %.4f,\n    health: %u,\n    flipped: %s,\n",
                      rng.below(10000) / 1000.0, rng.below(10), rng.below(2) ? "true" : "false");
        text += line;
        std::snprintf(line, sizeof line, "    attackRate: %g,\n    tags: ['walker', \"hostile\", 'wave%u',],\n  },\n",
                      0.25 + rng.below(8) / 8.0, rng.below(12));
        text += line;
    }
    text += "}\n";
    return text;
}

// Any non-empty file already at the path is used as it is, so after changing a generator, delete
// the old file to see the effect. make runs only when reading fails or yields nothing.
bool ensureFile(const std::string& path, std::string (*make)(), std::string& text)
{
    if (readFileBytes(path, text) && !text.empty()) return true;
    text = make();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first so the file is closed even after a short write. Its result counts too,
    // because buffered bytes may fail only when flushed here.
    return std::fclose(file) == 0 && ok;
}

// The timed loops don't look at parse errors, so this check keeps a parse that stops early from
// passing as a fast one.
bool readsCleanly(const std::string& text, const char* what)
{
    JsonReader reader;
    parseJsonText(text, &reader);
    if (reader.code == JsonError::None) return true;
    std::fprintf(stderr, "bench_json: %s does not parse (code %d: %s)\n", what,
                 static_cast<int>(reader.code), reader.message.c_str());
    return false;
}

void oursFromMemory(benchmark::State& state, const std::string* text)
{
    // value is destroyed at the end of each iteration, so freeing the tree is part of the measured
    // time.
    for (auto _ : state) {
        JsonValue value = parseJsonText(*text);
        benchmark::DoNotOptimize(value.kind);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

void oursFromFile(benchmark::State& state, std::string (*path)(), const std::string* text)
{
    // Built before the loop, so joining the path is not timed.
    std::string file = path();
    for (auto _ : state) {
        JsonValue value = loadJsonFile(file);
        benchmark::DoNotOptimize(value.kind);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

void nlohmannFromMemory(benchmark::State& state, const std::string* text)
{
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(*text);
        benchmark::DoNotOptimize(value.is_array());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

}  // namespace

int main(int argc, char** argv)
{
    bool generateOnly = false;
    // The benchmark library expects the program name first, followed by the arguments not consumed
    // here.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        // A trailing --data with no value fails this test and is passed on with the benchmark
        // flags.
        if (!std::strcmp(argv[i], "--data") && i + 1 < argc)
            dataDir = argv[++i];
        else if (!std::strcmp(argv[i], "--generate-only"))
            generateOnly = true;
        else
            rest.push_back(argv[i]);
    }
    if (!ensureFile(recordingPath(), makeRecording, recordingText) ||
        !ensureFile(contentPath(), makeContent, contentText)) {
        std::fprintf(stderr, "bench_json: cannot write the input files in %s\n", dataDir.c_str());
        return 1;
    }
    if (!readsCleanly(recordingText, "the recording-like file") || !readsCleanly(contentText, "the content-like file"))
        return 1;
    // Comes after the parse check, so generating alone also fails on an unreadable file.
    if (generateOnly) return 0;

    benchmark::RegisterBenchmark("ours/recording_like", oursFromMemory, &recordingText)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("nlohmann/recording_like", nlohmannFromMemory, &recordingText)->Unit(benchmark::kMillisecond);
    // There is no nlohmann counterpart for this text: its default parser rejects unquoted names
    // and single quotes by throwing.
    benchmark::RegisterBenchmark("ours/content_like", oursFromMemory, &contentText)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ours_file/recording_like", oursFromFile, recordingPath, &recordingText)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ours_file/content_like", oursFromFile, contentPath, &contentText)->Unit(benchmark::kMillisecond);

    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
