// Keyboard sampling over the platform's key query.
#include "app/keyboard.h"

#include "platform/platform.h"

// The stored state's low bit tells whether the key was down; a differing query gives Pressed or
// Released, an equal one Held or Up.
void sampleKeyboard(KeyChangeListener listener)
{
    // A key missing from the table is entered as Up first, so one already down at its first sample
    // becomes Pressed.
    for (int32_t key : gameKeys) {
        uint32_t& stored = keyStates.try_emplace(key, uint32_t(Up)).first->second;
        bool old = stored & 1u;
        bool down = platform.queryKey(key);
        uint32_t state = down == old ? (down ? Held : Up) : (down ? Pressed : Released);
        if (state != stored) {
            stored = state;
            if (listener) listener(key, state);
        }
    }
}
