// The screen table, the current screen and the switching rule.
#include "screens/screen.h"

#include "screens/front_end_screens.h"
#include "screens/game_screen.h"

namespace {
template <class T> GameScreenBase* make() { return new T(); }
} // namespace

const std::array<ScreenFactory, 7> screenFactories = {
    make<MenuScreen>, make<GameScreen>, make<GameOverScreen>, make<PauseScreen>,
    make<LoadingScreen>, make<IntroScreen>, make<CreditsScreen>,
};

std::unordered_map<int32_t, GameScreenBase*>& screenTable = *new std::unordered_map<int32_t, GameScreenBase*>();
GameScreenBase* currentScreen = nullptr;

void createScreens()
{
    for (int32_t id = 0; id < int32_t(screenFactories.size()); ++id)
        screenTable[id] = screenFactories[size_t(id)]();
}

void switchToScreen(int32_t id)
{
    // Look up without creating an entry: a table without the id (a test's partial table)
    // leaves nothing current rather than a null entry.
    auto found = screenTable.find(id);
    currentScreen = found == screenTable.end() ? nullptr : found->second;
    if (currentScreen) currentScreen->enter();
}

void endScreens() { currentScreen = nullptr; }
