// The debug-print port. Its text and its answer word live in the region-0x04
// host buffer at their own offsets, so loads there see them like any I/O load.
#include "bus/debug_print.h"

#include <cstring>

#include "bus/memory.h"

void (*debugPrintSink)(uint32_t, const char*);

namespace {

bool portOn;

void setPort(bool on) {
    portOn = on;
    memStoreHost16(IoRegisters + DebugPrintEnable, static_cast<uint16_t>(on ? uint32_t(DebugPrintEnabledAnswer) : 0u));
}

// Hands the text to the sink line by line; a line break at the very end
// closes the last line instead of starting an empty one.
void printText(uint32_t level) {
    uint8_t* text = IoRegisters + DebugPrintText;
    size_t length = 0;
    while (length < DebugPrintTextSize && text[length] != 0) ++length;
    if (debugPrintSink) {
        static const char Hex[] = "0123456789abcdef";
        char line[4 * DebugPrintTextSize + 1];
        size_t n = 0;
        for (size_t i = 0; i < length; ++i) {
            const uint8_t c = text[i];
            if (c == '\n') {
                line[n] = 0;
                debugPrintSink(level, line);
                n = 0;
            } else if (c == '\r' && i + 1 < length && text[i + 1] == '\n') {
                continue;
            } else if (c >= 0x20 && c < 0x7F) {
                line[n++] = static_cast<char>(c);
            } else {
                line[n++] = '\\';
                line[n++] = 'x';
                line[n++] = Hex[c >> 4];
                line[n++] = Hex[c & 15];
            }
        }
        if (n > 0 || length == 0 || text[length - 1] != '\n') {
            line[n] = 0;
            debugPrintSink(level, line);
        }
    }
    std::memset(text, 0, DebugPrintTextSize);
}

}  // namespace

const char* debugPrintLevelName(uint32_t level) {
    static const char* const Names[] = {"FATAL", "ERROR", "WARN", "INFO", "DEBUG"};
    return level < 5 ? Names[level] : nullptr;
}

bool debugPrintWrite(uint32_t offset, uint32_t value, uint32_t size) {
    if (offset == DebugPrintEnable) {
        setPort(size >= 2 && (value & 0xFFFF) == DebugPrintEnableCode);
        return false;
    }
    if (!portOn) return false;
    if (offset - DebugPrintText < DebugPrintTextSize) return true;
    if (offset == DebugPrintRequest && size >= 2 && (value & 0x100)) printText(value & 0xFF);
    return false;
}

void debugPrintReset() {
    setPort(false);
    std::memset(IoRegisters + DebugPrintText, 0, DebugPrintTextSize);
}
