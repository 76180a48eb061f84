// Cartridge loading: the Load action of the main menu (the battery file of
// the cartridge being replaced is written, the file browser picks the new
// one, the image is read, the machine reset and the new battery file read),
// the one load step that the browser, drag and drop and the command line
// share, and Reset Game. Plain ".gba" images and ".zip" archives holding one
// both load. Everything here runs with the emulation thread stopped.
#pragma once

#include <string>

extern const char* const CartOpenError;  // "-File Open Error!!", cartPath after a failed load

// The Load button: pressed look, battery file of the loaded cartridge
// written, then the file browser (selectCartridgeFile).
void loadCartridge();
// Shows the file browser in the folder of the last cartridge (or the home folder).
void selectCartridgeFile();
// The browser's answers: a file was picked (loaded as a drop is, and run at
// once; a file that cannot be loaded keeps the old game and the menu says
// why), or Cancel (everything stays as it was).
void cartridgeFileChosen(const std::string& path);
void cartridgeSelectCancelled();

// The load step for a path from anywhere (drag and drop, the command line):
// writes the battery file of the loaded cartridge, loads the file at path,
// resets the machine, reads its battery file and shows the main menu with
// the result. Call it with the emulation paused. True when it loaded.
bool loadCartridgeFromPath(const std::string& path);

// Whether a file can be a cartridge (it exists, is a regular file, is not
// empty and fits the ROM buffer); checked before anything changes, so that a
// refused file keeps the old game. False with the reason in error.
bool cartCheckFile(const std::string& path, std::string& error);
// cartCheckFile, then loadCartridgeFromPath; error says why it did not load.
bool cartLoadChecked(const std::string& path, std::string& error);

// Reset Game: battery file written, machine reset, battery file read back.
void resetGame();

// Reads the image at path, a ".gba" file or a ".zip" holding one, into the
// ROM buffer (emulLoadCart or zipLoadCart by the extension).
bool cartLoadImage(const std::string& path);
// The folder the browser starts in: the last cartridge's (this session's, else the newest recent one's).
std::string cartBrowserFolder();
