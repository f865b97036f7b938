// The intro: the story typed out at eight characters a second over the title picture, with the
// intro music and a soft tick for every letter. X or Space skips to the menu; after 46 s the
// menu follows by itself.
#include <algorithm>

#include "audio/effects.h"
#include "audio/music.h"
#include "base/keys.h"
#include "base/timing.h"
#include "screens/front_end_screens.h"
#include "screens/screen_drawing.h"

// Each line fits the time before the next one starts, so the story flows without waits.
const std::vector<std::string> storyText = {
    "FOR THIRTY YEARS HE WORKED AND NEVER RESTED",
    "THEN HE WON A CHEAP WEEK BY THE SEA",
    "THE RESORT WAS HALF BUILT AND HALF EMPTY",
    "THE BUFFET SMELLED OF SEAWEED",
    "THE TIDE CAME IN WRONG",
    "GUESTS WALKED OUT OF THE WAVES",
    "THE STAFF SMILED AND SAID NOBODY EVER LEAVES",
    "THE LAST BUS HAD GONE AND THE SEA KEPT RISING",
    "SO HE PICKED UP A PINK FLAMINGO",
};
const std::vector<double> storyStartTimes = {-0.5, 6.5, 11.5, 16.5, 21.5, 24.5, 28.5, 34.5, 40.5};

std::vector<size_t> typedCharacters(double introTime, const std::vector<std::string>& lines,
                                    const std::vector<double>& starts)
{
    std::vector<size_t> shown;
    for (size_t i = 0; i < lines.size() && i < starts.size(); ++i) {
        if (starts[i] > introTime) break;
        size_t n = size_t((introTime - starts[i]) * 8.0);
        shown.push_back(std::min(n, lines[i].size()));
        // A line still being typed (or just completed) holds back the ones after it.
        if (n <= lines[i].size()) break;
    }
    return shown;
}

IntroScreen::IntroScreen()
    : decor(makeTitleDecor()), storyLines(storyText), startTimes(storyStartTimes)
{
}

void IntroScreen::enter() { musicSelection = MusicSelection::Intro; }

namespace {
// Letters shown so far, spaces not counted: each new one is heard as a tick.
size_t typedLetters(double introTime, const std::vector<std::string>& lines, const std::vector<double>& starts)
{
    const std::vector<size_t> shown = typedCharacters(introTime, lines, starts);
    size_t letters = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t k = 0; k < shown[i]; ++k) letters += lines[i][k] != ' ';
    return letters;
}
} // namespace

void IntroScreen::update()
{
    const size_t lettersBefore = typedLetters(introTime, storyLines, startTimes);
    introTime += frameDelta;
    if (typedLetters(introTime, storyLines, startTimes) > lettersBefore) playEffect(SoundEffect::StoryTick);
    if ((getKeyState(Key::X, Up) | getKeyState(Key::Space, Up)) == Pressed) switchToScreen(Menu);
}

void IntroScreen::draw()
{
    setScreenProjection();
    drawBackground();
    drawTitleDecor(decor);
    std::vector<size_t> shown = typedCharacters(introTime, storyLines, startTimes);
    for (size_t i = 0; i < shown.size(); ++i) {
        // The box from (0, -3 - 0.6 i) to (0, 0) centres line i on (0, -1.5 - 0.3 i); the shown
        // part is what is centred, so a line re-centres as it grows.
        drawTextInBox(std::string_view(storyLines[i]).substr(0, shown[i]), 0.25,
                      {0.0, -3.0 - 0.6 * double(i)}, {0.0, 0.0});
    }
    if (introTime > 46.0) switchToScreen(Menu);
}
