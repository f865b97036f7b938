// The process from start-up to its end: display and context, renderer, assets, screens and
// audio are set up in order, then the frame loop runs until Escape, until the window is gone,
// or until a screen leaves none current.
#include "app/shell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/keyboard.h"
#include "app/recording.h"
#include "audio/audio_output.h"
#include "audio/music.h"
#include "base/timing.h"
#include "platform/platform.h"
#include "render/assets.h"
#include "render/frame.h"
#include "render/sprite_renderer.h"
#include "screens/screen.h"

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

int runProgram()
{
    // The music decodes, and the image files are read, beside the display, renderer and asset
    // set-up; they are joined where they are needed (loadMusicTracks, loadAssets).
    startDecodingMusicTracks();
    startReadingImages();
    std::string error;
    if (!platform.openDisplay(error)) {
        debugLine("korvantide: %s\n", error.c_str());
        loadMusicTracks();  // joins the decoding and reading threads before the process ends
        finishReadingImages();
        return 1;
    }
    displayOpen = true;
    setupSpriteRenderer();
    loadAssets();
    setClearColour(0.1f, 0.2f, 0.3f, 1.0f);
    createScreens();
    switchToScreen(Loading);
    startAudio();
    loadMusicTracks();

    LoopClock clock;
    clock.startInstant = platform.clockNanoseconds();
    uint32_t lastWidth = 0, lastHeight = 0;
    if (platform.windowShown()) {
        for (;;) {
            if (platform.queryKey(Key::Escape)) break;
            platform.drainMessages();
            uint32_t width = 0, height = 0;
            platform.clientSize(width, height);
            if (width != lastWidth || height != lastHeight) {
                lastWidth = width;
                lastHeight = height;
                // A zero height (a minimised window) keeps the previous aspect ratio.
                if (height != 0) aspectRatio = double(width) / double(height);
                setViewport(width, height);
            }
            timeSinceStart = double(platform.clockNanoseconds() - clock.startInstant) / 1e9;
            runTimeSteps(clock, runFrame);
            platform.present();
            if (!platform.windowShown()) break;
        }
    }

    releaseSpriteRenderer();
    releaseAssets();
    stopAudio();
    return 0;
}
