// Test helpers: a started machine, cartridges by name, scratch files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Allocates the memories and the ROM buffer once per test program and resets the machine.
void testMachineStart();
// Copies an image into the ROM buffer as a cartridge load would (mask from the size), then resets.
void testLoadImage(const std::vector<uint8_t>& image);
// Path of a test cartridge built from tests/roms.
std::string testRomPath(const std::string& name);
// A fresh empty folder for one test's files.
std::string testScratchDir(const std::string& name);
std::vector<uint8_t> testReadFile(const std::string& path);
// The names of the temporary files of atomic writes ("*.tmp") left in a folder.
std::vector<std::string> testTemporariesIn(const std::string& dir);
void testWriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
