// The Windows services of the import table that the recording's save relies on: syncing a file
// and its folder to disk, and a missing path reported with the system's reason; sleeping.
#include "platform/win32/win32_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(Win32Services, SyncsAFileAndItsFolderAndNamesWhatIsMissing)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "korvantide_sync";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "recording.json5").string();
    { std::ofstream(file) << "[]"; }
    std::string error;
    EXPECT_TRUE(win32SyncToDisk(file, error)) << error;
    EXPECT_TRUE(win32SyncToDisk(dir.string(), error)) << error;
    const std::string missing = (dir / "missing.json5").string();
    EXPECT_FALSE(win32SyncToDisk(missing, error));
    EXPECT_EQ(error.rfind("cannot open " + missing + " to sync it: ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

TEST(Win32Services, SleepsAtLeastAsLongAsAsked)
{
    const auto start = std::chrono::steady_clock::now();
    win32SleepNanoseconds(3500000);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(3500));
    win32SleepNanoseconds(0);
    win32SleepNanoseconds(-1);
}

} // namespace
