// GL test fixture: opens the real display and GL 4.5 context once per test program (Xvfb with
// llvmpipe in CI), and an offscreen colour + depth target to draw into and read back.
#pragma once
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "platform/linux.h"
#include "platform/platform.h"

// Empty when the context is current, otherwise why there is none.
inline const std::string& glContextProblem()
{
    static const std::string problem = [] {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            return std::string("no DISPLAY or WAYLAND_DISPLAY set (start Xvfb)");
        installLinuxPlatform();
        std::string error;
        if (!platform.openDisplay(error)) return "the display did not open: " + error;
        return std::string();
    }();
    return problem;
}

// Skips the current test, with the reason, when there is no GL context.
#define REQUIRE_GL_CONTEXT()                                                               \
    do {                                                                                   \
        if (!glContextProblem().empty()) GTEST_SKIP() << "needs GL: " << glContextProblem(); \
    } while (0)

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// An RGBA8 framebuffer with a 24-bit depth buffer (coarser than the window's, so depth
// ordering that passes here passes there), bound while it lives.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height) : width_(width), height_(height)
    {
        glCreateFramebuffers(1, &framebuffer_);
        glCreateRenderbuffers(2, renderbuffers_);
        glNamedRenderbufferStorage(renderbuffers_[0], GL_RGBA8, width, height);
        glNamedRenderbufferStorage(renderbuffers_[1], GL_DEPTH_COMPONENT24, width, height);
        glNamedFramebufferRenderbuffer(framebuffer_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       renderbuffers_[0]);
        glNamedFramebufferRenderbuffer(framebuffer_, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                       renderbuffers_[1]);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, width, height);
        clear();
    }
    ~OffscreenTarget()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(2, renderbuffers_);
    }
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    bool complete() const
    {
        return glCheckNamedFramebufferStatus(framebuffer_, GL_FRAMEBUFFER) ==
               GL_FRAMEBUFFER_COMPLETE;
    }
    // Clears to opaque black and the far depth. Depth writes must be on for the depth clear.
    void clear()
    {
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The whole picture, bottom row first.
    std::vector<Rgba> read() const
    {
        std::vector<Rgba> pixels(size_t(width_) * size_t(height_));
        glFinish();
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    Rgba at(int x, int y) const
    {
        Rgba pixel;
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
        return pixel;
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_;
    int height_;
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {0, 0};
};
