// The mpg123 decoder back-end: MP3 to mono signed 16-bit at the requested rate, gapless.
#pragma once

#include "platform/decoder.h"

extern const DecoderOps mpg123Decoder;
