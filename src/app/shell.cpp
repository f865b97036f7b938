// The process from start-up to its end: display and context, renderer, assets, screens and
// audio are set up in order, then the frame loop runs until Escape, until the window is gone,
// or until a screen leaves none current.
#include "app/shell.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/keyboard.h"
#include "app/pacing.h"
#include "app/recording.h"
#include "app/viewport.h"
#include "audio/audio_output.h"
#include "audio/music.h"
#include "base/timing.h"
#include "data/content_tables.h"
#include "data/message_text.h"
#include "platform/platform.h"
#include "render/assets.h"
#include "render/frame.h"
#include "render/sprite_renderer.h"
#include "screens/screen.h"
#include "world/world_registry.h"
#include "world/world_step.h"
#include "world/scene.h"

namespace {

// The files that the game reads from its working directory at start-up.
constexpr std::array<const char*, 9> dataFiles = {
    imageTableFile, recipesFile, prefabsFile, sceneFile, recordingFileName,
    "drawable_basic.vert", "drawable_basic.frag", "intro.mp3", "zombiegame.mp3",
};

// Started anywhere but in its data folder, the game would list every file as missing: one
// line first says what is wrong as a whole and how to start it.
void reportMissingDataFolder()
{
    std::error_code error;
    for (const char* file : dataFiles)
        if (std::filesystem::exists(file, error)) return;
    const std::string here = std::filesystem::current_path(error).string();
    debugLine("korvantide: the working directory %s holds none of the game's data files (%s, %s, ...); "
              "start the game with the korvantide launcher or scripts/play, or run the program from "
              "its data folder (build/data in a build)\n",
              clipped(here).c_str(), dataFiles[0], dataFiles[3]);
}

// The display went away under the running program: the audio, decoding and image-reading
// threads are stopped, and the process ends with one line and status 1.
void endAfterLosingDisplay(const std::string& reason)
{
    debugLine("korvantide: %s\n", reason.c_str());
    stopAudio();
    finishDecodingMusicTracks();
    finishReadingImages();
    platform.endNow(1);
}

} // namespace

LoopCounts loopCounts;

void runFrame()
{
    auto game = screenTable.find(Game);
    const bool gameStep = game != screenTable.end() && currentScreen == game->second;
    if (gameStep && timeStepMode == TimeStepMode::Playback) {
        // The recorded key changes replace the keyboard for the game screen.
        playbackStep();
    } else {
        const bool recordingStep = gameStep && timeStepMode == TimeStepMode::Record;
        if (recordingStep) beginRecordedFrame();
        sampleKeyboard(recordingStep ? noteKeyChange : nullptr);
        if (recordingStep) endRecordedFrame();
    }
    if (displayOpen) clearFrame();

    GameScreenBase* screen = currentScreen;
    if (screen) screen->update();
    // A recorded game that ends in the player's death gets one more, empty frame: playback ends
    // at the last recorded frame, so without it the replay would stop before the death.
    if (gameStep && timeStepMode == TimeStepMode::Record && currentScreen != game->second &&
        playerHasDied(worldRegistry))
        recordDeathFrame();
    if (!currentScreen) {
        if (timeStepMode == TimeStepMode::Record) saveRecording();
        platform.endNow(0);
        return;
    }
    // The screen that ran update draws, also when it switched to another one.
    screen->draw();
    ageKeyStates();
    feedMusic();
}

int runTimeSteps(LoopClock& clock, void (*step)())
{
    int steps = 0;
    switch (timeStepMode) {
    case TimeStepMode::Record:
        frameDelta = fixedStep;
        step();
        return 1;
    case TimeStepMode::Playback: {
        frameDelta = fixedStep;
        const double accumulated = (timeSinceStart - clock.lastTime) + clock.carry;
        // The bound is evaluated again after every step, with frameDelta as it then stands.
        auto bound = [&] {
            const double due = accumulated / frameDelta;  // truncated, at most 3
            return due >= 3.0 ? int32_t(3) : int32_t(due);
        };
        while (steps < bound()) {
            step();
            ++steps;
        }
        // The remainder is taken of the whole accumulated time: surplus whole steps beyond
        // three are dropped, not caught up.
        clock.carry = std::fmod(accumulated, frameDelta);
        clock.lastTime = timeSinceStart;
        return steps;
    }
    default:
        frameDelta = timeSinceStart - clock.lastTime;
        step();
        clock.lastTime = timeSinceStart;
        return 1;
    }
}

bool openDisplayAndScreens(std::string& error)
{
    startReadingImages();
    if (!platform.openDisplay(error)) {
        finishReadingImages();
        return false;
    }
    displayOpen = true;
    // Fixed, not the window's: the game's rules depend on it (see app/viewport.h).
    aspectRatio = gameAspectRatio;
    setupSpriteRenderer();
    loadAssets();
    setClearColour(0.1f, 0.2f, 0.3f, 1.0f);
    createScreens();
    return true;
}

int runProgram()
{
    reportMissingDataFolder();
    platform.displayLost = endAfterLosingDisplay;
    // The music decodes, and the image files are read, beside the display, renderer and asset
    // set-up; they are joined where they are needed (loadMusicTracks, loadAssets).
    startDecodingMusicTracks();
    std::string error;
    if (!openDisplayAndScreens(error)) {
        debugLine("korvantide: %s\n", error.c_str());
        loadMusicTracks();  // joins the decoding thread before the process ends
        return 1;
    }
    switchToScreen(Loading);
    startAudio();
    loadMusicTracks();

    // One presentation per vertical blank where the driver allows it; elsewhere the loop
    // paces itself to the display's rate.
    const bool presentWaits = platform.setSwapInterval && platform.setSwapInterval(1);
    const double refreshHz = platform.refreshRate ? platform.refreshRate() : 0.0;

    LoopClock clock;
    clock.startInstant = platform.clockNanoseconds();
    uint32_t lastWidth = 0, lastHeight = 0;
    PassPacer pacer;
    if (platform.windowShown()) {
        for (;;) {
            if (platform.queryKey(Key::Escape)) break;
            platform.drainMessages();
            uint32_t width = 0, height = 0;
            platform.clientSize(width, height);
            if (width != lastWidth || height != lastHeight) {
                lastWidth = width;
                lastHeight = height;
                // Every screen draws into the largest centred 16:9 rectangle; the bars around
                // it keep the clear colour, since glClear ignores the viewport. An empty
                // drawable (a minimised window) keeps the previous viewport.
                const ViewportRect v = letterboxViewport(width, height);
                if (v.width > 0 && v.height > 0) setViewport(v.x, v.y, v.width, v.height);
            }
            timeSinceStart = double(platform.clockNanoseconds() - clock.startInstant) / 1e9;
            const int steps = runTimeSteps(clock, runFrame);
            platform.present();
            loopCounts.steps += uint64_t(steps);
            loopCounts.presentsOfNewSteps += steps > 0 ? 1 : 0;
            ++loopCounts.presents;
            if (!platform.windowShown()) break;
            // The mode may change during the run (playback ends in Variable), and with it the
            // spacing; a change starts the spacing afresh.
            const int64_t period = passPeriod(timeStepMode, refreshHz, presentWaits);
            if (period != pacer.period) pacer = PassPacer{.period = period};
            if (period > 0) {
                const int64_t wait = paceNextPass(pacer, platform.clockNanoseconds());
                if (wait > 0 && platform.sleepNanoseconds) platform.sleepNanoseconds(wait);
            }
        }
    }

    releaseSpriteRenderer();
    releaseAssets();
    stopAudio();
    return 0;
}
