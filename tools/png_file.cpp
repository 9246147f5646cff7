/*
 * Writes and reads RGB pictures through libpng's simplified png_image interface, which reports
 * errors by return value, passed on here as false.
 */
#include "tools/png_file.h"

#include <png.h>

#include <cstring>

namespace snapshot {

bool write_png(const std::string &path, int width, int height, const std::vector<uint8_t> &rgb) {
    // libpng takes the buffer's size on trust, so it has to match exactly: 2 by 2 pixels need 12
    // bytes.
    if (rgb.size() != static_cast<size_t>(width) * height * 3) {
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool read_png(const std::string &path, int *width, int *height, std::vector<uint8_t> *rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which counts bytes by the format asked for.
    image.format = PNG_FORMAT_RGB;
    rgb->assign(PNG_IMAGE_SIZE(image), 0);
    if (png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

} // namespace snapshot
