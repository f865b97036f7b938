// korvantide-tour: pictures of the game screen from the real renderer, written as PNG files, so
// that the level can be looked at from one end to the other and the recorded game at any step.
// Run in the data folder with a display (full screen, as the game opens it).
//
//   korvantide-tour OUT_DIR [--step N]... [--at X[,Y]]... [--walk FROM TO EVERY [Y]]
//
// --step N: the recorded game replayed as the game screen plays it, the picture of game step N
//           (0 is the first step) as step_N.png.
// --at X,Y: the level as it starts, the player and the camera moved to (X, Y) (Y from -1.5 to
//           1.5, the strip the player may walk; 0 when left out), so the view's centre is the
//           camera's offset above it; nothing is stepped. Written as at_+0035.0_+0.0.png for
//           (35, 0): signed and padded, so the files sort by place.
// --walk FROM TO EVERY [Y]: --at at every EVERY units from FROM to TO.
//
// Decoration (the sea's bob, the hints' hop, the hearts' rock) follows the game's own time,
// step N at N / 60 s, so the same arguments give the same pictures. They show the world as the
// presentation does at that step; only the decoration's phase and the walkers' squash and
// stretch (advanced by drawing, and only the asked steps are drawn) may differ.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "app/recording.h"
#include "app/shell.h"
#include "app/viewport.h"
#include "base/screen_id.h"
#include "base/timing.h"
#include "platform/native.h"
#include "platform/platform.h"
#include "render/assets.h"
#include "render/frame.h"
#include "render/sprite_renderer.h"
#include "screens/screen.h"
#include "world/camera.h"
#include "world/walkers.h"
#include "world/world_registry.h"

namespace {

struct Place {
    double x = 0.0, y = 0.0;
};

ViewportRect view;

bool savePicture(const std::string& path)
{
    std::vector<unsigned char> rgba(size_t(view.width) * size_t(view.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(view.x, view.y, view.width, view.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Opaque, as the screen shows it (the clear colour's alpha is not the screen's).
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    stbi_flip_vertically_on_write(1);
    if (!stbi_write_png(path.c_str(), view.width, view.height, 4, rgba.data(), view.width * 4)) {
        std::fprintf(stderr, "korvantide-tour: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// The level as it starts, player and camera at the place, one picture; nothing is stepped.
bool placeShot(GameScreenBase* game, const std::string& out, Place p)
{
    game->enter();
    Player* player = firstOf<Player>(worldRegistry);
    Camera* camera = firstOf<Camera>(worldRegistry);
    if (player) player->position = {p.x, p.y};
    if (camera) camera->position = {p.x, p.y};
    timeSinceStart = 0.0;
    clearFrame();
    game->draw();
    glFinish();
    char name[96];
    std::snprintf(name, sizeof name, "/at_%+07.1f_%+.1f.png", p.x, p.y);
    const bool saved = savePicture(out + name);
    platform.present();
    return saved;
}

// The recorded game from its first step to the last step asked for, a picture at each asked.
bool stepShots(GameScreenBase* game, const std::string& out, const std::set<int>& steps)
{
    frameCounter = 0;
    playbackCursor = 0;
    timeStepMode = TimeStepMode::Playback;
    switchToScreen(Game);
    bool ok = true;
    for (int step = 0; step <= *steps.rbegin(); ++step) {
        platform.drainMessages();
        timeSinceStart = double(step) * fixedStep;
        frameDelta = fixedStep;
        // Only the steps asked for are drawn: a 1920 x 1080 picture costs far more than a
        // step, and nothing drawn is read back by the simulation.
        const bool shot = steps.count(step) > 0;
        displayOpen = shot;
        runFrame();
        displayOpen = true;
        if (currentScreen != game) {
            std::fprintf(stderr, "korvantide-tour: the recorded game ended in step %d\n", step);
            return false;
        }
        if (shot) {
            glFinish();
            ok = savePicture(out + "/step_" + std::to_string(step) + ".png") && ok;
            platform.present();
        }
    }
    return ok;
}

int usage()
{
    std::fprintf(stderr, "usage: korvantide-tour OUT_DIR [--step N]... [--at X[,Y]]... [--walk FROM TO EVERY [Y]]\n"
                         "Run in the data folder, with a display.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return usage();
    const std::string out = argv[1];
    std::set<int> steps;
    std::vector<Place> places;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--step" && i + 1 < argc) {
            steps.insert(std::atoi(argv[++i]));
        } else if (a == "--at" && i + 1 < argc) {
            Place p;
            if (std::sscanf(argv[++i], "%lf,%lf", &p.x, &p.y) < 1) return usage();
            places.push_back(p);
        } else if (a == "--walk" && i + 3 < argc) {
            const double from = std::atof(argv[i + 1]), to = std::atof(argv[i + 2]), every = std::atof(argv[i + 3]);
            i += 3;
            double y = 0.0;
            if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) y = std::atof(argv[++i]);
            if (!(every > 0.0)) return usage();
            for (double x = from; x <= to + 1e-9; x += every) places.push_back({x, y});
        } else {
            return usage();
        }
    }
    if (steps.empty() && places.empty()) return usage();

    installNativePlatform();
    if (buildTimeStepMode != TimeStepMode::Playback) recording = loadRecording();
    std::string error;
    if (!openDisplayAndScreens(error)) {
        std::fprintf(stderr, "korvantide-tour: %s\n", error.c_str());
        return 1;
    }
    uint32_t width = 0, height = 0;
    platform.clientSize(width, height);
    view = letterboxViewport(width, height);
    if (view.width <= 0 || view.height <= 0) {
        std::fprintf(stderr, "korvantide-tour: the window has no size\n");
        return 1;
    }
    setViewport(view.x, view.y, view.width, view.height);

    GameScreenBase* const game = screenTable.at(Game);
    bool ok = true;
    for (const Place& p : places) ok = placeShot(game, out, p) && ok;
    if (!steps.empty()) ok = stepShots(game, out, steps) && ok;

    releaseSpriteRenderer();
    releaseAssets();
    platform.endNow(ok ? 0 : 1);
}
