// The layers of src/ as the includes keep them: every #include runs downwards (or stays in its
// folder), operating-system and library headers appear only under src/platform/, and only the
// back-ends themselves include a back-end's header. Checked on the real tree, and on small
// trees that break each rule, so that the check itself is known to catch them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A folder may include its own headers and those of folders of a lower rank; folders of the
// same rank (data and platform, render and audio) know nothing of each other.
const std::map<std::string, int> layerRank = {
    {"base", 0}, {"data", 1}, {"platform", 1}, {"render", 2},
    {"audio", 2}, {"world", 3}, {"screens", 4}, {"app", 5},
};

// The C++ standard library: the only angle-bracket headers allowed outside src/platform/.
const std::set<std::string> standardHeaders = {
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "cassert", "cctype",
    "cerrno", "cfenv", "cfloat", "charconv", "chrono", "cinttypes", "climits", "clocale", "cmath",
    "compare", "complex", "concepts", "condition_variable", "coroutine", "csetjmp", "csignal",
    "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring", "ctime", "cuchar", "cwchar",
    "cwctype", "deque", "exception", "execution", "filesystem", "format", "forward_list",
    "fstream", "functional", "future", "initializer_list", "iomanip", "ios", "iosfwd", "iostream",
    "istream", "iterator", "latch", "limits", "list", "locale", "map", "memory",
    "memory_resource", "mutex", "new", "numbers", "numeric", "optional", "ostream", "queue",
    "random", "ranges", "ratio", "regex", "scoped_allocator", "semaphore", "set", "shared_mutex",
    "source_location", "span", "sstream", "stack", "stdexcept", "stop_token", "streambuf",
    "string", "string_view", "syncstream", "system_error", "thread", "tuple", "type_traits",
    "typeindex", "typeinfo", "unordered_map", "unordered_set", "utility", "valarray", "variant",
    "vector", "version",
};

struct Include {
    int line = 0;
    bool angled = false;
    std::string name;
};

// The #include lines of a file: a '#' first on the line, "include", then <name> or "name".
std::vector<Include> includesOf(const fs::path& file)
{
    std::vector<Include> found;
    std::ifstream in(file);
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        size_t at = text.find_first_not_of(" \t");
        if (at == std::string::npos || text[at] != '#') continue;
        at = text.find_first_not_of(" \t", at + 1);
        if (at == std::string::npos || text.compare(at, 7, "include") != 0) continue;
        at = text.find_first_not_of(" \t", at + 7);
        if (at == std::string::npos || (text[at] != '<' && text[at] != '"')) continue;
        const char close = text[at] == '<' ? '>' : '"';
        const size_t end = text.find(close, at + 1);
        if (end == std::string::npos) continue;
        found.push_back({line, close == '>', text.substr(at + 1, end - at - 1)});
    }
    return found;
}

std::string firstComponent(const std::string& path) { return path.substr(0, path.find('/')); }

// A back-end's own folder below platform/ ("platform/sdl/x.h" gives "sdl"), or "" for the
// platform interface and for every other folder.
std::string backEndOf(const std::string& path)
{
    if (firstComponent(path) != "platform") return "";
    const std::string rest = path.substr(path.find('/') + 1);
    const size_t slash = rest.find('/');
    return slash == std::string::npos ? "" : rest.substr(0, slash);
}

std::string allowedBelow(int rank)
{
    std::string names;
    for (const auto& [folder, r] : layerRank)
        if (r < rank) names += (names.empty() ? "" : ", ") + folder;
    return names.empty() ? "nothing of ours" : names;
}

// One line per include of the tree under `root` that breaks a rule, naming file and include.
std::vector<std::string> layerViolations(const fs::path& root)
{
    std::vector<std::string> problems;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    for (const fs::path& file : files) {
        const std::string relative = fs::relative(file, root).generic_string();
        const std::string folder = firstComponent(relative);
        auto where = [&](const Include& inc) {
            return "src/" + relative + ":" + std::to_string(inc.line) + ": " +
                   (inc.angled ? "<" + inc.name + ">" : "\"" + inc.name + "\"");
        };
        const auto rank = layerRank.find(folder);
        if (rank == layerRank.end()) {
            problems.push_back("src/" + relative + ": lies in no layer folder");
            continue;
        }
        for (const Include& inc : includesOf(file)) {
            if (inc.angled) {
                if (folder != "platform" && !standardHeaders.contains(inc.name))
                    problems.push_back(where(inc) + " names an operating-system or library header outside src/platform/");
                continue;
            }
            const std::string target = firstComponent(inc.name);
            const auto targetRank = layerRank.find(target);
            if (targetRank == layerRank.end() || !fs::exists(root / inc.name)) {
                problems.push_back(where(inc) + " is no header of src/");
                continue;
            }
            if (target != folder && targetRank->second >= rank->second) {
                problems.push_back(where(inc) + " runs upwards: " + folder + " may include " +
                                   allowedBelow(rank->second));
                continue;
            }
            const std::string backEnd = backEndOf(inc.name);
            if (!backEnd.empty() && backEndOf(relative).empty())
                problems.push_back(where(inc) + " reaches into the back-end platform/" + backEnd +
                                   "/, which only the back-ends may include (the core links without them)");
        }
    }
    return problems;
}

TEST(Layers, EveryIncludeOfSrcRunsDownwards)
{
    const fs::path root = KORVANTIDE_SOURCE_DIR "/src";
    ASSERT_TRUE(fs::exists(root / "base")) << root;
    std::string report;
    for (const std::string& problem : layerViolations(root)) report += problem + "\n";
    EXPECT_EQ(report, "");
}

// A small tree per broken rule; each must give exactly its one line.
TEST(Layers, TheCheckNamesTheFileAndTheInclude)
{
    const fs::path root = fs::temp_directory_path() / ("korvantide-layers-" + std::to_string(::getpid()));
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> files;  // path below src/, text
        std::string expected;                                    // "" for a clean tree
    };
    const Case cases[] = {
        {"downwards and within a folder",
         {{"base/a.h", "#include <vector>\n"}, {"world/b.h", "#include \"base/a.h\"\n#include \"world/c.h\"\n"},
          {"world/c.h", ""}},
         ""},
        {"upwards", {{"screens/s.h", ""}, {"world/w.cpp", "// x\n  #  include \"screens/s.h\"\n"}},
         "src/world/w.cpp:2: \"screens/s.h\" runs upwards"},
        {"sideways between layers of one rank", {{"data/d.h", ""}, {"platform/p.h", "#include \"data/d.h\"\n"}},
         "src/platform/p.h:1: \"data/d.h\" runs upwards"},
        {"a system header outside platform", {{"audio/a.cpp", "#include <pthread.h>\n"}},
         "src/audio/a.cpp:1: <pthread.h> names an operating-system or library header"},
        {"a library header outside platform", {{"render/r.cpp", "#include <SDL.h>\n"}},
         "src/render/r.cpp:1: <SDL.h> names an operating-system or library header"},
        {"system headers inside platform", {{"platform/posix/x.cpp", "#include <unistd.h>\n#include <sys/mman.h>\n"}},
         ""},
        {"a back-end header from the core", {{"platform/sdl/s.h", ""}, {"app/main.cpp", "#include \"platform/sdl/s.h\"\n"}},
         "src/app/main.cpp:1: \"platform/sdl/s.h\" reaches into the back-end platform/sdl/"},
        {"a header that does not exist", {{"world/w.h", "#include \"world/missing.h\"\n"}},
         "src/world/w.h:1: \"world/missing.h\" is no header of src/"},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        for (const auto& [path, text] : c.files) {
            fs::create_directories((root / path).parent_path());
            std::ofstream(root / path) << text;
        }
        const std::vector<std::string> problems = layerViolations(root);
        if (c.expected.empty()) {
            EXPECT_TRUE(problems.empty()) << c.what << ": " << (problems.empty() ? "" : problems[0]);
        } else {
            ASSERT_EQ(problems.size(), 1u) << c.what;
            EXPECT_EQ(problems[0].rfind(c.expected, 0), 0u) << c.what << ": " << problems[0];
        }
    }
    fs::remove_all(root);
}

} // namespace
