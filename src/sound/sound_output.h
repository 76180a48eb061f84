// The audio output: the sound settings, the device under it
// (platform/audio.h), and the two mixers it plays: the whole sound unit
// (sound_unit.h, through sound_stream.h) or the classic loop player, the
// looping sample that each full block of channel A overwrites at a rate from
// timer 0's reload and prescaler.
#pragma once

#include <cstdint>

// The settings (kept in the configuration file, changed on the Sound page).
extern uint32_t soundOn;            // 1: the sound registers are live and the output is opened
extern uint32_t mixerRate;          // 11025, 22050 or 44100: the device rate asked for
extern int32_t mixerQuality;        // classic: 0 nearest, 1 linear, 2 four-point (others: nearest); unit: the resampler 4, 6, 8
extern uint32_t mixerBuffer;        // 50, 100 or 200: the device buffer in milliseconds
extern uint32_t waveBufferSize;     // 512, 1024, 2048 or 4096: block size and sample length
extern uint32_t loopBidirectional;  // 0 the sample loops from its start, 1 back and forth

// Kept beside the configuration file (sound_settings.h), not in it.
enum : uint32_t { SoundMixerUnit = 0, SoundMixerClassic = 1 };
extern uint32_t soundMixer;         // SoundMixerUnit or SoundMixerClassic
extern uint32_t soundVolume;        // 0 to 100 (per cent)
extern uint32_t soundMute;          // 1: silent, the volume kept

// The six settings of the configuration file at their start values (sound
// on, 44100 Hz, nearest, 50 ms, 1024 bytes, normal loop).
void soundSetDefaults();
// The three kept beside it at theirs (the whole sound unit, 100 %, not
// muted); the desktop program reads them before its start-up.
void soundPlayerDefaults();
// Volume and mute take effect at once, fading (any thread that owns the settings).
void soundApplyVolume();
// The volume keys: step by delta per cent within 0 to 100, unmuting; the mute key.
void soundVolumeStep(int32_t delta);
void soundMuteToggle();

// Opens the device and the sample with the settings in force, retrying a
// device that refuses; false when it could not be opened. soundOn is kept
// either way: the machine runs on with the output silent.
bool soundOutputOpen();
void soundOutputClose();
bool soundOutputIsOpen();
// Whether the last soundOutputOpen failed (and no open has succeeded since).
bool soundOutputFailed();
// The device rate the output plays at (0 while closed).
uint32_t soundOutputDeviceRate();
// The Sound page's Return: closes the output if it is open and opens it again
// with the new settings when soundOn is set.
void soundApplySettings();

// Play fades the output in (the classic sample restarts from its start);
// stop fades it out to silence within a few milliseconds.
void soundChannelPlay();
void soundChannelStop();
// The classic sample's rate from timer 0's reload and prescaler:
// 16777216 / ((0xFFFF - reload) x prescaler), a difference of 0 counting as
// 1; the player clamps it to what it can resample.
void setOutputFrequency(uint32_t reload, uint32_t prescale);
uint32_t soundRateForReload(uint32_t reload, uint32_t prescale = 1);
// The rate the sample plays at, after the clamp (0 while closed).
uint32_t soundOutputSampleRate();
// Overwrites the sample with one block of waveBufferSize signed 8-bit samples.
void pushWaveBlock(const uint8_t* block);
// Silences the sample (a new cartridge, a loaded state).
void clearSoundSample();

// waveBufferSize as the output uses it: one of its four values (1024 for any other).
uint32_t soundBlockSize();
// Blocks pushed since the output was last opened (counted while no device plays them too).
uint32_t soundBlocksPushed();
// Milliseconds between two attempts to open a device that refuses (tests shorten it).
extern uint32_t soundOpenRetryMs;
