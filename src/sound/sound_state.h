// The sound unit's section of a state image: channels, sequencer, registers
// as written, wave RAM, both FIFOs and the output frame being averaged, in
// SoundStateSize bytes beginning with the tag "SND1". An image without the
// tag (an older file) loads the registers from its I/O block with every
// channel silent until the game starts a note.
#pragma once

#include <cstdint>

enum : uint32_t { SoundStateOffset = 600, SoundStateSize = 1000 };

void soundStateWrite(uint8_t* out);
// True for a section that loads safely, or for no section at all.
bool soundStateCheck(const uint8_t* in);
// After the I/O block of the image has been restored.
void soundStateRead(const uint8_t* in);
