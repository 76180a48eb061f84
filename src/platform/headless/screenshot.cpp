// PNG screenshots through libpng's simplified writer.
#include "screenshot.h"

#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/file_io.h"
#include "video/renderer.h"

// Repeating the top bits stretches each component over the full 0 to 255: red 31 becomes 248 | 7 =
// 255, where the shift alone would stop at 248. Pixel 0xF800 gives 255, 0, 0.
void screenshotExpandPixel(uint16_t pixel, uint8_t* rgb) {
    const uint32_t red = pixel >> 11, green = (pixel >> 5) & 63, blue = pixel & 31;
    rgb[0] = static_cast<uint8_t>((red << 3) | (red >> 2));
    rgb[1] = static_cast<uint8_t>((green << 2) | (green >> 4));
    rgb[2] = static_cast<uint8_t>((blue << 3) | (blue >> 2));
}

bool screenshotWrite(const std::string& path) {
    std::vector<uint8_t> rgb(FrameWidth * VisibleLines * 3);
    for (int y = 0; y < VisibleLines; ++y)
        for (int x = 0; x < FrameWidth; ++x) screenshotExpandPixel(FrameBuffer[y + 1][x], &rgb[(y * FrameWidth + x) * 3]);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = FrameWidth;
    image.height = VisibleLines;
    image.format = PNG_FORMAT_RGB;
    // Encoded in memory, then written atomically: a failed write leaves any
    // old picture whole, and a FIFO or device in the way is refused.
    png_alloc_size_t size = 0;
    // Given no buffer, libpng only stores the bytes needed in size. The second call encodes into a
    // buffer that large and updates size, which is why size and not png.size() is written out.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), FrameWidth * 3, nullptr)) return false;
    std::vector<uint8_t> png(size);
    const bool encoded = png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), FrameWidth * 3, nullptr);
    png_image_free(&image);
    std::string error;
    return encoded && fileWriteAtomic(path, png.data(), size, error);
}

bool screenshotFolderWritable(const std::string& dir) {
    // The error_code overload turns a missing folder into false instead of an exception.
    std::error_code error;
    return std::filesystem::is_directory(dir, error) && ::access(dir.c_str(), W_OK) == 0;
}

bool screenshotFileWritable(const std::string& path) {
    std::error_code error;
    const FilePathKind kind = filePathKind(path);
    if (kind == FileOther) return false;  // a folder, FIFO or device
    // An existing file is judged by its own permission, a new one by its folder's.
    if (kind == FileRegular) return ::access(path.c_str(), W_OK) == 0;
    // A bare name such as shot.png has an empty parent path, so the current folder is tested.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return screenshotFolderWritable(parent.empty() ? std::string(".") : parent.string());
}
