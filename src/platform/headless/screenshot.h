// Screenshots: the emulated 240 x 160 picture of the FrameBuffer written as
// an 8-bit RGB PNG file.
#pragma once

#include <cstdint>
#include <string>

// One RGB565 pixel as 8-bit red, green, blue (each component's top bits repeated below it).
void screenshotExpandPixel(uint16_t pixel, uint8_t* rgb);
// Writes FrameBuffer lines 1 to 160 (emulated lines 0 to 159) to path; false if
// the file cannot be written.
bool screenshotWrite(const std::string& path);
// Whether a file could be created at path (its folder exists and is writable),
// and whether dir is a writable folder.
bool screenshotFileWritable(const std::string& path);
bool screenshotFolderWritable(const std::string& dir);
