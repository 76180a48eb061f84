// Rewind: the last frames of play kept in memory as a ring of state images,
// one a frame, each stored as its difference from the next newer image and
// compressed with LZ4; the newest image is kept whole. Going back restores
// an older image exactly (stateRestoreImage), so running on from it with the
// same keys gives the same frames again. The ring drops its oldest frames to
// stay within RewindMemoryCap, and is dropped whole when a cartridge is
// loaded, at a reset and when a state is loaded.
//
// The ring is touched by whoever runs the machine (the emulation thread)
// while it runs, and by the user-interface thread only while it is parked;
// rewindDepth may be read from anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

// The setting: how much play is kept.
enum RewindSettingValue : uint32_t { RewindOff = 0, Rewind30s = 1, Rewind60s = 2, Rewind3min = 3, RewindSettings };
extern uint32_t rewindSetting;  // Rewind60s at start
// "Off", "30 s", "60 s", "3 min".
const char* rewindSettingName(uint32_t setting);
// Frames the setting keeps at the console's 59.7275 frames a second (0 for Off).
uint32_t rewindFramesFor(uint32_t setting);

// Everything the ring holds, whole images and scratch space included, stays within this.
constexpr size_t RewindMemoryCap = size_t{64} << 20;

// Sets the ring to keep up to frames frames in at most capBytes (both ring
// and its images); drops what it held. frames 0 turns it off.
void rewindConfigure(uint32_t frames, size_t capBytes = RewindMemoryCap);
// The same from rewindSetting.
void rewindApplySetting();
// Whether the ring keeps frames (not Off, and it could be set up).
bool rewindOn();
// Forgets every frame; the next capture starts the ring afresh.
void rewindDrop();

// At a frame boundary (the execution loop returned at the start of a slice):
// the machine's image joins the ring as its newest frame.
void rewindCapture();
// Goes back frames frames: the image that many captures before the newest
// becomes the newest and is loaded into the machine; the newer ones are
// dropped. False (and nothing changed) when fewer are kept.
bool rewindBack(uint32_t frames);

// Frames the ring can go back (captures kept beyond the newest one).
uint32_t rewindDepth();
// Bytes the ring holds now: its stored differences, the whole images and the scratch space.
size_t rewindMemoryUsed();
// Bytes of the newest capture's stored difference (0 before there is one).
size_t rewindLastSnapshotBytes();
// The newest image, whole (StateFileSize bytes), or nullptr before the first capture.
const uint8_t* rewindNewestImage();
