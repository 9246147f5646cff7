// PNG files of 8-bit RGB pictures, top row first, three bytes a pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace snapshot {

bool write_png(const std::string &path, int width, int height, const std::vector<uint8_t> &rgb);

// Any PNG, converted to 8-bit RGB. False when the file cannot be read as a PNG.
bool read_png(const std::string &path, int *width, int *height, std::vector<uint8_t> *rgb);

} // namespace snapshot
