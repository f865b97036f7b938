// korvantide-autopilot as a program, in the data folder: the game it finds depends on the seed
// alone, not on how many jobs search; what it writes replays in korvantide-lab play to the end
// its summary names; and it refuses arguments it does not know.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "data/json5_reader.h"

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs COMMAND in the data folder; its exit status, output in `out` and errors in `err`.
int run(const std::string& command, std::string& out, std::string& err)
{
    // Of this process alone: ctest runs the tests of this file side by side.
    const std::string own = testing::TempDir() + "autopilot_" + std::to_string(getpid());
    const std::string o = own + "_out.txt", e = own + "_err.txt";
    const int status = std::system(("cd '" + std::string(KORVANTIDE_DATA_DIR) + "' && " + command + " >'" + o +
                                    "' 2>'" + e + "'")
                                       .c_str());
    out = readAll(o);
    err = readAll(e);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string lastLine(const std::string& text)
{
    std::string line, last;
    std::istringstream lines(text);
    while (std::getline(lines, line))
        if (!line.empty()) last = line;
    return last;
}

// No time limit that a slow (sanitizer) build could reach: the tries bound the search, and a
// search cut short by the clock would find another game.
TEST(AutopilotProgram, TheGameFoundDependsOnTheSeedAloneAndReplays)
{
    const std::string dir = testing::TempDir() + "autopilot_program_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    std::string out, err;
    std::vector<std::string> recordings, summaries;
    for (const char* jobs : {"1", "3"}) {
        const std::string file = dir + "jobs" + jobs + ".json5";
        ASSERT_EQ(run(std::string("'") + KORVANTIDE_AUTOPILOT + "' --seed 7 --tries 16 --seconds 100000 --jobs " + jobs + " --out '" +
                          file + "'",
                      out, err),
                  0)
            << err;
        EXPECT_NE(err.find("wave 1/"), std::string::npos) << "progress is printed: " << err;
        recordings.push_back(readAll(file));
        summaries.push_back(readAll(dir + "jobs" + jobs + "_summary.json5"));
    }
    EXPECT_EQ(recordings[0], recordings[1]);
    EXPECT_EQ(summaries[0], summaries[1]);

    // The summary's end is the lab's end, and the program printed the lab's summary.
    const JsonValue summary = loadJsonFile(dir + "jobs3_summary.json5");
    const std::string end = summary.get("end").stringValue;
    ASSERT_EQ(end.rfind("end: ", 0), 0u) << summaries[1];
    EXPECT_NE(out.find(end + "\n"), std::string::npos) << out;
    std::string labOut, labErr;
    ASSERT_EQ(run(std::string("'") + KORVANTIDE_LAB + "' play '" + dir + "jobs3.json5'", labOut, labErr), 0) << labErr;
    EXPECT_EQ(lastLine(labOut), end);
    EXPECT_NE(labOut.find("steps: " + std::to_string(summary.get("steps").intValue) + "\n"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(AutopilotProgram, RefusesArgumentsItDoesNotKnow)
{
    std::string out, err;
    for (const std::string& args : {std::string(""), std::string("--seed 3"), std::string("--out x --jobs 0"),
                                    std::string("--out x --tries"), std::string("--out x --fast"),
                                    std::string("--out x --recipes r.json5")}) {
        EXPECT_EQ(run(std::string("'") + KORVANTIDE_AUTOPILOT + "' " + args, out, err), 2) << args;
        EXPECT_NE(err.find("usage: korvantide-autopilot"), std::string::npos) << args;
    }
}

} // namespace
