// The audio ring's double mapping on Windows, both ways: placeholders (where the system has
// them; Wine 8 does not) and the older reserve-free-map way. Either must show every byte at
// view + i and at view + R + i, and the ring built over the platform's mapping must carry a
// write across the end of the first view.
#include "audio/audio_output.h"
#include "platform/win32/win32_services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

constexpr uint32_t R = 524288;

struct Way {
    const char* name;
    uint8_t* (*map)(uint32_t);
};
const Way ways[] = {
    {"placeholders", mapMirroredWithPlaceholders},
    {"reserve, free and map", mapMirroredByAddress},
    {"the platform's choice", win32MirrorMemory.map},
};

TEST(Win32MirrorMemory, BothViewsShowTheSameBytes)
{
    int mapped = 0;
    for (const Way& way : ways) {
        uint8_t* view = way.map(R);
        if (!view) {
            // Only the placeholders may be missing (before Windows 10 1803, and under Wine).
            EXPECT_EQ(way.map, mapMirroredWithPlaceholders) << way.name << " failed";
            continue;
        }
        ++mapped;
        // A run that starts 100 bytes before the end of the first view goes on in the mirror.
        for (uint32_t i = 0; i < 200; ++i) view[R - 100 + i] = uint8_t(i + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        EXPECT_EQ(view[0], 101) << way.name;
        EXPECT_EQ(view[99], 200) << way.name;
        EXPECT_EQ(view[2 * R - 1], 100) << way.name;
        // And a write through the mirror shows in the first view.
        view[R + 12345] = 0x5A;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        EXPECT_EQ(view[12345], 0x5A) << way.name;
        unmapMirrored(view, R);
    }
    EXPECT_GE(mapped, 2);
}

TEST(Win32MirrorMemory, SizesOffTheAllocationGranularityAreRefused)
{
    for (const Way& way : ways) {
        EXPECT_EQ(way.map(4096), nullptr) << way.name;
        EXPECT_EQ(way.map(0), nullptr) << way.name;
    }
}

TEST(Win32MirrorMemory, TheRingWritesAcrossItsEndAsOneRun)
{
    AudioOutput out;
    ASSERT_TRUE(mapRing(out, &win32MirrorMemory));
    ASSERT_EQ(out.ringMirror, out.ringView + out.ringSize);
    float* at = reinterpret_cast<float*>(out.ringView + out.ringSize - 8);
    at[0] = 0.25f;
    at[1] = 0.5f;
    at[2] = 0.75f;  // the first float past the end: the ring's start
    std::atomic_signal_fence(std::memory_order_seq_cst);
    float first;
    std::memcpy(&first, out.ringView, sizeof first);
    EXPECT_EQ(first, 0.75f);
    unmapRing(out);
    EXPECT_EQ(out.ringView, nullptr);
}

} // namespace
