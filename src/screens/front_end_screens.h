// The six front-end screens: loading, intro, menu, pause, game over and credits.
#pragma once
#include <string>
#include <vector>

#include "base/timer.h"
#include "screens/screen.h"
#include "screens/title_decor.h"

// A cocktail glass fills with the loading progress; the intro follows 5.5 s after the loop
// began.
class LoadingScreen : public GameScreenBase {
public:
    void enter() override;
    void update() override;
    void draw() override;
    double progress = 0.0;
};

// The story, typed out line by line over the title picture, with the intro music.
class IntroScreen : public GameScreenBase {
public:
    IntroScreen();
    void enter() override;
    void update() override;
    void draw() override;
    TitleDecor decor;
    double introTime = 0.0;
    std::vector<std::string> storyLines;
    std::vector<double> startTimes;
};

// The title picture with the controls explained, for eight seconds.
class MenuScreen : public GameScreenBase {
public:
    MenuScreen();
    void enter() override;
    void update() override;
    void draw() override;
    TitleDecor decor;
    Timer timer;
};

// The credits with the choice to continue or to go back to the menu (nothing switches here).
class PauseScreen : public GameScreenBase {
public:
    void enter() override;
    void update() override;
    void draw() override;
};

class GameOverScreen : public GameScreenBase {
public:
    void enter() override;
    void update() override;
    void draw() override;
    Timer timer;
};

// The last screen of a run: the credits under the title picture for ten seconds.
class CreditsScreen : public GameScreenBase {
public:
    CreditsScreen();
    void enter() override;
    void update() override;
    void draw() override;
    Timer timer;
    TitleDecor decor;
};

// The story's nine lines and when each starts typing (seconds of intro time).
extern const std::vector<std::string> storyText;
extern const std::vector<double> storyStartTimes;

// The credit lines shared by the pause and credits screens, in order: code, graphics, music,
// "BASED ON", "KORVANTIDE", author.
extern const std::array<const char*, 6> creditLines;

// How many characters of each story line are shown at a given intro time; a line appears only
// once the line before it has been typed out completely.
std::vector<size_t> typedCharacters(double introTime, const std::vector<std::string>& lines,
                                    const std::vector<double>& starts);

// The shared update of the timed screens: ticks a running timer and returns false; returns
// true (time to switch) once it has stopped.
bool timerExpired(Timer& timer);
