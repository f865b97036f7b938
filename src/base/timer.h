// Timer: the countdown that screens and world objects use for timed changes. It advances by
// frameDelta only, never by a wall clock, so recorded games replay exactly.
#pragma once

struct Timer {
    double duration = 0.0;
    bool running = false;
    double elapsed = 0.0;

    Timer() = default;
    explicit Timer(double seconds) : duration(seconds) {}

    // Starts the countdown; elapsed is 0 whenever the timer is idle.
    void start() { running = true; }

    // Adds one step (frameDelta); when the duration is reached the timer goes idle again.
    void tick(double step)
    {
        if (!running) return;
        elapsed += step;
        if (elapsed >= duration) {
            elapsed = 0.0;
            running = false;
        }
    }
};
