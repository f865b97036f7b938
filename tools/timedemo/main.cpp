// korvantide-timedemo: plays the recorded game on the game screen as fast as the renderer can,
// in the full-screen window with the real renderer, and prints how long its pictures took.
// Run in the data folder. Every pass runs one fixed step of 1/60 s and presents its picture,
// with the drawing finished (glFinish) before each present, no swap-interval wait and no
// sleeping, until the game screen stops being current; the clock starts after the game
// screen's enter. No sound is played: the figures are the picture's.
#include <cstdio>
#include <string>
#include <vector>

#include "app/recording.h"
#include "app/shell.h"
#include "app/viewport.h"
#include "base/screen_id.h"
#include "base/timing.h"
#include "frame_summary.h"
#include "platform/gl.h"
#include "platform/native.h"
#include "platform/platform.h"
#include "render/assets.h"
#include "render/frame.h"
#include "render/sprite_renderer.h"
#include "screens/screen.h"

int main()
{
    installNativePlatform();
    // The game's build may record; the timedemo always replays the file.
    timeStepMode = TimeStepMode::Playback;
    if (buildTimeStepMode != TimeStepMode::Playback) recording = loadRecording();
    if (recording.empty())
        std::fprintf(stderr, "korvantide-timedemo: %s holds no recorded game; the game ends at its first step\n",
                     recordingFileName);

    std::string error;
    if (!openDisplayAndScreens(error)) {
        std::fprintf(stderr, "korvantide-timedemo: %s\n", error.c_str());
        return 1;
    }
    // Where the driver cannot switch the wait off it never had it (Xvfb); either way presents
    // are not held to the display.
    platform.setSwapInterval(0);
    if (!platform.windowShown()) {
        std::fprintf(stderr, "korvantide-timedemo: the window did not show\n");
        return 1;
    }
    uint32_t width = 0, height = 0;
    platform.clientSize(width, height);
    const ViewportRect view = letterboxViewport(width, height);
    if (view.width > 0 && view.height > 0) setViewport(view.x, view.y, view.width, view.height);

    frameCounter = 0;
    playbackCursor = 0;
    switchToScreen(Game);
    GameScreenBase* const game = currentScreen;

    std::vector<int64_t> presents;
    presents.reserve(recording.empty() ? 1 : size_t(recording.back().frame) + 2);
    const int64_t start = platform.clockNanoseconds();
    while (currentScreen == game) {
        platform.drainMessages();
        if (!platform.windowShown()) {
            std::fprintf(stderr, "korvantide-timedemo: the window closed after %zu frames\n", presents.size());
            return 1;
        }
        // Decoration follows the game's own time, so every run draws the same pictures.
        timeSinceStart = double(presents.size()) * fixedStep;
        frameDelta = fixedStep;
        runFrame();
        glFinish();
        platform.present();
        presents.push_back(platform.clockNanoseconds());
    }

    std::fputs(formatSummary(summariseFrames(start, presents)).c_str(), stdout);
    releaseSpriteRenderer();
    releaseAssets();
    platform.endNow(0);
}
