// Start-up that cannot open a display says why on stderr, in one line, and exits with status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

TEST(StartupFailure, NoDisplayIsOneClearLineAndStatusOne)
{
    // The real program with no display to reach: no X server, no Wayland, no SDL fallback.
    const std::string command = std::string("cd " KORVANTIDE_DATA_DIR " && env -u DISPLAY -u WAYLAND_DISPLAY "
                                            "SDL_VIDEODRIVER=x11 '") +
                                KORVANTIDE_PROGRAM + "' 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    std::array<char, 256> buffer;
    while (std::fgets(buffer.data(), int(buffer.size()), out)) text += buffer.data();
    const int status = pclose(out);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text.find("korvantide: cannot open the display"), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}
