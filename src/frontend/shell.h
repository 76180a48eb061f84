// The application shell: what the program is doing (RunState), the pause
// handshake with the emulation thread, and the folder the program keeps its
// files in.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

enum RunStateValue : uint32_t {
    NoCartridge = 0,
    Loaded = 1,
    Paused = 2,
    ControlPage = 3,
    VideoPage = 4,
    SoundPage = 5,
    SystemPage = 6,
    EditScreenH = 7,
    EditScreenV = 8,
    StateBusy = 9,
    InfoPage = 10,
    // The file browser page of the Load action, over the main menu.
    FileBrowser = 11,
    Running = 99,
};

// Written only by the user-interface thread; read by the emulation thread.
extern std::atomic<uint32_t> RunState;
// The main-menu state (0, 1 or 2) that a page's Return goes back to.
extern uint32_t menuReturnState;
// Set while focus changes are to be ignored (the file browser is open, the program is being left).
extern bool focusGuard;
// Where the configuration file, the debug log and the folder listing live.
extern std::string programFolder;

// Stops the emulation thread by the handshake, then waits ms milliseconds;
// on return the CPU core is at the start of a time slice and parked.
void pauseEmulation(uint32_t ms);
// Lets the emulation thread that pauseEmulation parked run again; the caller
// has set RunState to Running and stopRequest to 0 (the end of a quick save
// or load).
void resumeEmulation();
// The Run / Resume action of the main menu; nothing while no cartridge is loaded.
void shellStartOrResume();
// Waits ms milliseconds on the user-interface thread.
void waitMs(uint32_t ms);
