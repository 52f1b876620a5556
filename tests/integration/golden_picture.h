#pragma once
// Golden pictures of the integration tests: tests/integration/golden/NAME.png, compared channel by
// channel with a tolerance. CORVANE_UPDATE_GOLDEN=1 writes the golden picture instead of comparing.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/images/picture.h"

// A picture of 0xRRGGBB pixels, `w` by `h`.
images::Picture picture_of(const std::vector<uint32_t>& pixels, int32_t w, int32_t h, bool trueColour);

// The screen's 16-bit (5-6-5) back buffer, `w` by `h`, widened to 8 bits a channel.
images::Picture back_buffer_picture(int32_t w, int32_t h);

// The back buffer averaged over `shrink` x `shrink` blocks; empty when it cannot be read.
images::Picture shrunk_back_buffer(int32_t shrink);

// Fails unless the drawn picture has the size of the golden one and every channel of every pixel is
// within `tolerance` of it. On a difference it writes NAME.actual.png and NAME.difference.png (the
// differing pixels magenta) into `outputFolder`.
void expect_golden_picture(const images::Picture& drawn, const std::string& name, int tolerance,
    const std::filesystem::path& outputFolder);
