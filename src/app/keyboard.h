// Keyboard sampling: the loop's refresh of the key-state table (base/keys.h) from the
// platform's key query, once per step.
#pragma once
#include <cstdint>

#include "base/keys.h"

// Called with each key whose stored state sampling changed (the recorder listens in Record
// mode); null when nobody listens.
using KeyChangeListener = void (*)(int32_t key, uint32_t newState);

// Refreshes the 13 keys from the platform's key query, reporting each change to `listener`.
void sampleKeyboard(KeyChangeListener listener = nullptr);
