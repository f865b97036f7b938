// The wake event of the sound devices: an eventfd that any thread signals and the audio thread
// polls beside whatever else it waits for. It resets automatically: taking the signals clears
// every signal given before, so several signals release one wait.
#pragma once
#include <string>

struct WakeEvent {
    int fd = -1;  // the eventfd, to poll for POLLIN; -1 while closed
};

// Opens the event non-blocking and close-on-exec; false with a one-line reason in `error`.
bool openWakeEvent(WakeEvent& event, std::string& error);
void closeWakeEvent(WakeEvent& event);

// Signals the event. Safe from any thread.
void signalWakeEvent(const WakeEvent& event);

// Clears the event after a poll found it signalled.
void takeWakeSignals(const WakeEvent& event);
