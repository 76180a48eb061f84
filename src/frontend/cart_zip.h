// Zipped cartridges: the first ".gba" entry of a ".zip" archive is read
// into the ROM buffer, as a plain image would be.
#pragma once

#include <string>

// Logs the size and the outcome as the plain reader does; a broken archive,
// one without a ".gba" entry, or an entry larger than the ROM buffer is
// refused with a line saying why.
bool zipLoadCart(const std::string& path);
