// The built-in BIOS image (assembled from builtin_bios.s by the build).
#pragma once

#include <cstdint>

extern const uint8_t BuiltinBios[600];
