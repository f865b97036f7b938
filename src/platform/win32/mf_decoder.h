// MP3 decoding with Media Foundation's source reader: the first audio stream as mono signed
// 16-bit PCM at the requested rate. Installed by platform/win32/win32_platform.cpp.
#pragma once
#include "platform/decoder.h"

extern const DecoderOps mediaFoundationDecoder;
