// Test helper for world tests: puts textures of given sizes into the image table without a
// GPU (ids are made up; nothing is drawn) and empties the table again afterwards.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "render/assets.h"

struct TestImage {
    const char* key;
    uint32_t width;
    uint32_t height;
};

class TestImages {
public:
    TestImages(std::initializer_list<TestImage> images = {})
    {
        imageTable.clear();
        for (const TestImage& image : images) add(image.key, image.width, image.height);
    }
    ~TestImages() { imageTable.clear(); }
    TestImages(const TestImages&) = delete;
    TestImages& operator=(const TestImages&) = delete;

    void add(const std::string& key, uint32_t width, uint32_t height)
    {
        imageTable[key] = Texture2D(nextId++, kFormatBc1Rgba, width, height, 1);
    }

private:
    uint32_t nextId = 100;
};
