// Keys: the key map from host key codes to the console's ten keys, the key
// event rules, the default keys, the game controllers' buttons, and the
// console keys held, rebuilt from the host keys really held when a game resumes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display.h"

// Console keys in KEYINPUT bit order.
enum : int {
    KeyA = 0, KeyB, KeySelect, KeyStart, KeyRight, KeyLeft, KeyUp, KeyDown, KeyR, KeyL,
    ConsoleKeys = 10,
};

// Game controller inputs arrive as codes of their own range, below 0x8000 so
// that they stay positive as signed 16-bit codes and clear of keyboard codes.
enum : uint16_t { ControllerCodeBase = 0x7F00 };
enum ControllerInput : uint16_t {
    PadA = 0, PadB, PadX, PadY, PadBack, PadGuide, PadStart, PadLeftStick, PadRightStick,
    PadLeftShoulder, PadRightShoulder, PadUp, PadDown, PadLeft, PadRight,
    PadStickUp, PadStickDown, PadStickLeft, PadStickRight,
    PadInputs,
};
inline uint16_t controllerCode(ControllerInput input) { return uint16_t(int(ControllerCodeBase) + int(input)); }

// Entry i: the host key code of console key i; 0 not mapped.
extern uint16_t keyMap[ConsoleKeys];
// The rewind key: held while a game runs, the game runs backwards. A host
// key code like keyMap's (0 none); R (the keyboard's usage 0x15) at start,
// a key no console key has by default. The Control page maps it as entry
// CaptureRewind.
enum : uint16_t { RewindKeyDefault = 0x15 };
enum : uint32_t { CaptureRewind = ConsoleKeys };
extern uint16_t rewindKey;
// Called with the rewind key's presses and releases while a game runs (and
// its releases otherwise); set by the platform, nothing until then.
extern void (*rewindKeyHeld)(bool held);
// The Control page waits for a key press to store in keyMap[captureIndex]
// (or, for CaptureRewind, in rewindKey).
extern bool captureActive;
extern uint32_t captureIndex;
// The console key whose mapping the last capture took over (the code moved
// from it to the captured key), or -1.
extern int captureMovedFrom;
// Redraws the Control page after a capture (set by the page; does nothing until then).
extern void (*keyCaptureDone)();
// Brings the held host keys up to date from the platform before pressedKeys
// is rebuilt (set by the platform; the event stream alone until then).
extern void (*keysPollHeld)();

// A host key press or release. Repeated presses of a held key are ignored.
// While a game runs the keys mapped to the code (and a controller input's
// own console key) are pressed or released; otherwise only a capture of the
// Control page takes a press. The held state is kept in every case.
void keyEvent(uint16_t code, bool pressed);
// Records a host key as held or not without any other effect (platform resync).
void keysSetHeld(uint16_t code, bool held);
// Forgets every held host key (focus lost: releases may not arrive).
void keysReleaseAll();
// The console keys of the held host keys, into pressedKeys.
void keysRebuildPressed();
// The console key bits a code moves: its key map entries, and for controller
// inputs their own key (A, B, Start, Back as Select, shoulders, pad and stick).
uint32_t keysBitsFor(uint16_t code);
// The name of a host key code for the pages: the platform's ("Left", "X",
// "Return"), "Pad A" and the like for controller inputs, else its code in hex.
std::string keyName(uint16_t code);
// The name cut to columns characters (long names shortened as keyboards label them).
std::string keyLabel(uint16_t code, int columns);

// Entries 0 to 7 from the platform's default keys, if entry 0 is 0:
// A <- a, B <- b, Select <- start, Start <- c, and the four directions.
void keysFillDefaults(const DefaultKeyList& keys);
// Start values: R and L from the platform's default keys, the rest 0.
void keysSetDefaults(const DefaultKeyList& keys);
