// The cartridge image reader: reads a ".gba" image into the ROM buffer, sets
// the cartridge address mask, applies the game-code fixes, and names the
// per-cartridge files.
#pragma once

#include <cstdint>
#include <string>

// The current cartridge file; after a failed load, "-File Open Error!!".
extern std::string cartPath;
// Size of the loaded image in bytes; 0 while no cartridge is loaded.
extern uint32_t cartSize;

bool emulLoadCart(const std::string& path);
// The steps after an image of size bytes is in the ROM buffer (from a file
// or an archive): cartSize, the log line, the address mask, the game fixes.
void cartImageRead(uint32_t size);
void applyGameFixes(uint32_t gameCode);
// Whether name ends in extension (".gba", lower case), in any case, after at least one other character.
bool cartHasExtension(const std::string& name, const char* extension);
// cartPath with the extension of its file name (after the last '/') replaced
// by the letters, or with ".letters" added when the name has none.
std::string replaceExtension(const char* letters);
// The per-cartridge file (battery, state) with the given extension; false,
// with a reason in error, when that file is the cartridge itself.
bool cartCompanionPath(const char* letters, std::string& path, std::string& error);
