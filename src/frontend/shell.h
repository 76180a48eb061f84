// The application shell: what the program is doing (RunState), start-up and
// shut-down, the emulation thread with its pause handshake and real-time
// pacing, loading a cartridge from outside the menu, the orderly ways out,
// the single-instance lock and the folder the program keeps its files in.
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
    // The Help page: every key of the desktop program.
    HelpPage = 21,
    // The States page: the nine save-state slots with their pictures.
    StatesPage = 22,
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

// Real time: the console's 59.7275 frames per second (16,777,216 / 280,896).
constexpr double ConsoleFrameSeconds = 280896.0 / 16777216.0;
// Holding Tab: frames run as fast as the host allows.
extern std::atomic<bool> fastForward;
// --unthrottled: no pacing at all.
extern std::atomic<bool> unthrottled;
// Frames run since start-up, counted at the start of each vertical blank once its real time has come.
extern std::atomic<uint32_t> shellFramesRun;

enum ShellInitResult : uint32_t { ShellInitOk = 0, ShellInitMemoryError = 1, ShellInitDisplayError = 2 };
// Start-up: defaults, memories ("Memory error" is shown here), display and
// keys, the main menu, the sound output, the debug log. The caller shows
// "Emulator initialize error!" when the display could not be had.
ShellInitResult emulatorInit();
// Writes the configuration file; releases the display, the keys and the sound output.
void emulatorShutdown();

// The emulation thread: runs the CPU core while RunState is Running and
// stopRequest is 0, acknowledges a stop request by storing 2 and then waits
// until it is let go. Started once at start-up; stopped by the handshake and
// joined at the end.
void emulationThreadStart();
void emulationThreadStop();
// Lets the parked emulation thread run the game: stopRequest 0, RunState Running.
void emulationThreadRelease();

// Stops the emulation thread by the handshake, then waits ms milliseconds;
// on return the CPU core is at the start of a time slice and parked, and a
// game that was Running is Paused.
void pauseEmulation(uint32_t ms);
// Lets the emulation thread that pauseEmulation parked run again; the caller
// has set RunState to Running and stopRequest to 0 (the end of a quick save
// or load).
void resumeEmulation();
// The Run / Resume action of the main menu; nothing while no cartridge is loaded.
void shellStartOrResume();
// Runs the loaded or paused game now: the game screen, the held keys, a
// fresh pacing reference, Running, the sound restarted.
void shellResumeGame();
// The rewind key held (true) or let go (false) while a game runs: the game
// runs backwards frame by frame at real speed, silent, and on from where it
// was let go. False when nothing is kept to go back to (nothing changes).
bool shellRewindHold(bool held);
// Stops a running game and shows the main menu (the game picture tapped,
// Esc, focus lost).
void shellPauseForMenu(uint32_t ms);
// Esc: a running game (or one paused by P) pauses for the menu; the main
// menu of a loaded or paused game resumes it; a settings page goes back.
void shellEscape();
// P: a running game pauses where it is, without the menu (its picture stays);
// pressed again, the game runs on.
void shellTogglePause();
// N while paused by P: exactly one frame runs, up to its vertical blank.
void shellFrameAdvance();
// Set while the game is paused by P: RunState is Paused and the picture, not the menu, is shown.
extern std::atomic<bool> shellKeyPaused;
// Focus lost and regained (ignored while focusGuard is set).
void shellFocusLost();
void shellFocusGained();
// Waits ms milliseconds on the user-interface thread.
void waitMs(uint32_t ms);
// Called on every turn of waitMs: lets a display that presents only from the
// user-interface thread show what was drawn during the wait (a quick save's
// notice, a pressed button). None by default.
extern void (*waitMsHook)();
// The frame-skip commands (0 to 4).
void shellSetFrameSkip(uint32_t skip);

// Loads a cartridge from outside the menu (command line, drop): a file that
// cannot be a cartridge (missing, not a regular file, empty, too large) is
// refused with the reason and the old game kept; otherwise a running game is
// paused and the menu's load step runs (the old game's battery file written,
// the image read, the machine reset, the new battery file read). RunState
// becomes Loaded.
bool shellLoadCartridge(const std::string& path, std::string& error);
// A notice in the menu's last two rows, in the warning colour (a cartridge
// that could not be loaded), or in the colour given.
void shellShowNotice(const std::string& text);
void shellShowNoticeIn(const std::string& text, uint16_t colour);
// A short notice over the game picture (a screenshot, a save that went
// elsewhere); set by a display that can show one, nothing by default.
extern void (*pictureNoticeHook)(const std::string& text, bool warning);
// Set by the desktop program: shellQuit says in a message box, before the
// window closes, where the battery file went or why it could not be written.
extern bool quitMessages;
// Every orderly way out: the emulation thread stopped by the handshake, the
// battery file and the configuration file written, the display and sound released. False if the battery
// file could not be written (error says why).
bool shellQuit(std::string& error);
// The way out when the display is gone (its connection lost): the same, and
// the configuration file written, without touching the display or the sound
// output; the caller then ends the program at once.
bool shellQuitWithoutDisplay(std::string& error);

// The program's folder: the executable's when it can be written, otherwise
// the per-user configuration folder (XDG_CONFIG_HOME or ~/.config, /korvalink).
std::string shellChooseProgramFolder(const std::string& executableFolder);
// Takes the single-instance lock "Korvalink.lock" in the folder; false (and
// nothing held) when another running instance holds it.
bool shellLockInstance(const std::string& folder);
void shellUnlockInstance();
// A second instance hands its cartridge (or, with none, only the wish to be
// seen) to the running one through the request file "Korvalink.request" in
// the lock's folder; true once the running one has taken it (within three
// seconds), false (and no request left behind) otherwise.
bool shellHandOver(const std::string& folder, const std::string& cartridge);
// The running instance: takes a waiting request; cartridge is empty when none was given.
bool shellTakeRequest(const std::string& folder, std::string& cartridge);
