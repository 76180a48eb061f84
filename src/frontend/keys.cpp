// The key map and the key event rules. All of it runs on the user-interface
// thread; pressedKeys is the one word it shares with the emulation thread.
#include "frontend/keys.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>

#include "cpu/cpu_state.h"
#include "frontend/shell.h"

uint16_t keyMap[ConsoleKeys];
uint16_t rewindKey = RewindKeyDefault;
bool captureActive;
uint32_t captureIndex;
int captureMovedFrom = -1;

namespace {

void nothing() {}

// One flag for each possible uint16_t code, so an index of that type needs no range check.
std::bitset<0x10000> heldCodes;

// The console key of each controller input, by the labels on the controller.
constexpr uint32_t bit(int key) { return 1u << key; }
// Entries follow the order of ControllerInput. A 0 marks an input without a console key of its
// own, which can still act through keyMap. Pad and stick directions share the same four bits.
constexpr uint32_t ControllerKeys[PadInputs] = {
    bit(KeyA), bit(KeyB), 0, 0, bit(KeySelect), 0, bit(KeyStart), 0, 0,
    bit(KeyL), bit(KeyR), bit(KeyUp), bit(KeyDown), bit(KeyLeft), bit(KeyRight),
    bit(KeyUp), bit(KeyDown), bit(KeyLeft), bit(KeyRight),
};

// The console keys that the held host keys hold.
uint32_t heldBits() {
    uint32_t bits = 0;
    for (int i = 0; i < ConsoleKeys; ++i)
        if (keyMap[i] && heldCodes[keyMap[i]]) bits |= bit(i);
    for (int p = 0; p < PadInputs; ++p)
        if (heldCodes[ControllerCodeBase + p]) bits |= ControllerKeys[p];
    return bits;
}

}  // namespace

// The hooks start as functions that do nothing, so they are called without a null test and must
// never be set to null.
void (*keyCaptureDone)() = nothing;
void (*keysPollHeld)() = nothing;
void (*rewindKeyHeld)(bool) = [](bool) {};

uint32_t keysBitsFor(uint16_t code) {
    uint32_t bits = 0;
    // Code 0 would match every unmapped entry, so it is excluded. One code can give several bits
    // when the map holds it more than once.
    for (int i = 0; i < ConsoleKeys; ++i)
        if (keyMap[i] == code && code != 0) bits |= bit(i);
    if (code >= ControllerCodeBase && code < int(ControllerCodeBase) + int(PadInputs))
        bits |= ControllerKeys[code - ControllerCodeBase];
    return bits;
}

void keyEvent(uint16_t code, bool pressed) {
    const bool wasHeld = heldCodes[code];
    // Recorded before any return below, so that a press or release outside a running game still
    // counts when keysRebuildPressed runs.
    heldCodes[code] = pressed;
    if (pressed && wasHeld) return;
    const uint32_t state = RunState.load(std::memory_order_relaxed);
    if (state != Running) {
        // The release is passed on even when the game stopped running while the rewind key was
        // down; otherwise its holder would never hear of it.
        if (!pressed && code == rewindKey) rewindKeyHeld(false);
        if (state == ControlPage && pressed && captureActive && captureIndex <= CaptureRewind) {
            captureActive = false;
            captureMovedFrom = -1;
            // A key plays one console key (or rewinds): mapped elsewhere, it moves here.
            for (int i = 0; i < ConsoleKeys; ++i)
                if (keyMap[i] == code && i != int(captureIndex)) {
                    keyMap[i] = 0;
                    captureMovedFrom = i;
                }
            // CaptureRewind is 10, one past the last entry of keyMap, so it must be told apart
            // before keyMap is indexed.
            if (captureIndex == CaptureRewind) {
                rewindKey = code;
            } else {
                if (rewindKey == code) {
                    rewindKey = 0;
                    captureMovedFrom = int(CaptureRewind);
                }
                keyMap[captureIndex] = code;
            }
            keyCaptureDone();
        }
        return;
    }
    // The rewind key is tested first, so its events here never reach pressedKeys.
    if (code != 0 && code == rewindKey) {
        rewindKeyHeld(pressed);
        return;
    }
    // heldCodes already has the new state, so heldBits no longer counts a released code. If a
    // keyboard key and the stick both hold Up (0x40), releasing one finds 0x40 still held and
    // clears nothing.
    const uint32_t bits = keysBitsFor(code);
    if (!bits) return;
    if (pressed)
        CpuState.pressedKeys.word.fetch_or(bits, std::memory_order_relaxed);
    else  // a console key stays down while another held host key holds it
        CpuState.pressedKeys.word.fetch_and(~(bits & ~heldBits()), std::memory_order_relaxed);
}

std::string keyName(uint16_t code) {
    static const char* const PadNames[PadInputs] = {
        "Pad A", "Pad B", "Pad X", "Pad Y", "Pad Back", "Pad Guide", "Pad Start", "Pad LStick", "Pad RStick",
        "Pad L", "Pad R", "Pad Up", "Pad Down", "Pad Left", "Pad Right",
        "Stick Up", "Stick Down", "Stick Left", "Stick Right",
    };
    if (code >= ControllerCodeBase && code < int(ControllerCodeBase) + int(PadInputs))
        return PadNames[code - ControllerCodeBase];
    std::string name = displayKeyName(code);
    if (!name.empty()) return name;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%.4X", static_cast<unsigned>(code));
    return hex;
}

std::string keyLabel(uint16_t code, int columns) {
    std::string name = keyName(code);
    // The words keyboards shorten, then a cut.
    static const char* const Shorter[][2] = {
        {"Left ", "L"}, {"Right ", "R"}, {"Keypad ", "KP"}, {"Backspace", "Bksp"}, {"Page Up", "PgUp"},
        {"Page Down", "PgDn"}, {"Stick ", "Stk"}, {"Pad ", "P"}, {"Shift", "Shft"}, {"Return", "Ret"},
        {"Delete", "Del"}, {"Insert", "Ins"}, {"CapsLock", "Caps"}, {"Escape", "Esc"},
    };
    // Replacements stop as soon as the name fits: "Right Shift" becomes "RShift" for 6 columns and
    // "RShft" for 5.
    for (const auto& pair : Shorter) {
        if (static_cast<int>(name.size()) <= columns) break;
        const size_t at = name.find(pair[0]);
        if (at != std::string::npos) name.replace(at, std::strlen(pair[0]), pair[1]);
    }
    // A negative width would turn into a huge size_t, so it counts as 0.
    if (static_cast<int>(name.size()) > columns) name.resize(static_cast<size_t>(std::max(columns, 0)));
    return name;
}

void keysSetHeld(uint16_t code, bool held) { heldCodes[code] = held; }

// pressedKeys keeps its bits until it is rebuilt.
void keysReleaseAll() { heldCodes.reset(); }

void keysRebuildPressed() {
    // Polling comes first because the assignment replaces the whole word, dropping keys released
    // in the meantime.
    keysPollHeld();
    CpuState.pressedKeys = heldBits();
}

void keysFillDefaults(const DefaultKeyList& keys) {
    // Entry A alone decides whether the map counts as filled. L and R are not touched here.
    if (keyMap[KeyA] != 0) return;
    keyMap[KeyA] = keys.a;
    keyMap[KeyB] = keys.b;
    keyMap[KeySelect] = keys.start;
    keyMap[KeyStart] = keys.c;
    keyMap[KeyRight] = keys.right;
    keyMap[KeyLeft] = keys.left;
    keyMap[KeyUp] = keys.up;
    keyMap[KeyDown] = keys.down;
}

void keysSetDefaults(const DefaultKeyList& keys) {
    // This also clears entry A, so a later keysFillDefaults takes effect; called the other way
    // round, its eight entries would be lost.
    for (uint16_t& code : keyMap) code = 0;
    keyMap[KeyR] = keys.r;
    keyMap[KeyL] = keys.l;
}
