/*
 * Turns the headless runner's command line into a RunnerOptions, and tells which console keys are
 * held in a given frame. runnerParseOptions walks argv once and hands compound values such as
 * ADDR:LEN:FILE to small parsers, which read their numbers through parseNumber. The first bad
 * argument ends the walk with a message in error, and options keeps whatever was filled in before
 * it. Limits that tie two options together are tested after the walk, so those options may come in
 * either order. runnerKeysAt works on the key spans the walk collected.
 */
#include "runner_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// The header's extern declaration gives this array external linkage; a const at namespace scope
// would otherwise be private to its source file. The defaults and limits in the text are typed by
// hand, so a change to RunnerOptions or to the checks in runnerParseOptions has to be repeated
// here.
const char RunnerUsage[] =
    "usage: korvalink-run CARTRIDGE [options]\n"
    "  --frames N            emulated frames to run, counted at the start of each vertical blank (default 60)\n"
    "  --frameskip N         the frame-skip value (default 0)\n"
    "  --keys KEYS           hold console keys: KEY[+KEY...]@FIRST[-LAST], frames counted from 1, repeatable;\n"
    "                        keys A B SELECT START RIGHT LEFT UP DOWN R L (e.g. --keys A@100-105 --keys START+A@200)\n"
    "  --battery             read the battery file after the reset, write it during play a second after the game\n"
    "                        saves (at most once a second) and at the end (as the front end does)\n"
    "  --regs                at the end print r0..r15, cpsr (assembled) and mode, one per line: \"r12=0x0000002a\"\n"
    "  --peek ADDR[:COUNT]   at the end print COUNT words read through the bus from ADDR (hex): "
    "\"0x03000000=0x00000001\"\n"
    "  --dump ADDR:LEN:FILE  at the end write LEN bytes read through the bus from ADDR to FILE\n"
    "  --bench               print emulated frames per second and the speed as a multiple of real time "
    "(59.7275 frames/s)\n"
    "  --debug-print         copy the lines the game prints through the debug-print port (0x04FFF600) to\n"
    "                        stderr as \"[INFO] text\" (they always go to the debug log gbaDebug.txt)\n"
    "  --screenshot FILE     at the end write the last output frame (240 x 160) to FILE as a PNG\n"
    "  --screenshot-every N DIR  write every N-th output frame to DIR/frame-NNNNNN.png (NNNNNN: the emulated\n"
    "                        frame, counted from 1)\n"
    "  --wav FILE            write what the sound output plays (16-bit PCM stereo at the mixer rate, 44100 Hz)\n"
    "                        to FILE as a WAV file\n"
    "  --sound MIXER         the mixer: unit (the whole sound unit, the default) or classic (the loop player of\n"
    "                        direct-sound channel A)\n"
    "  --save-state FILE@FRAME  write a state file after FRAME frames (0: before the first one); FRAME <= --frames\n"
    "  --load-state FILE     load a state file after the reset; frames (and --keys) then count from the load\n"
    "  --cpu CPU             interpreter, recompiler (translated blocks, the same results; the default on x86-64)\n"
    "                        or check: both in lockstep, every block compared, stopping at the first difference\n"
    "                        (builds without the recompiler run the interpreter)\n"
    "  --rewind-test N       keep every frame in the rewind ring; after the last frame go back N frames\n"
    "                        (N <= --frames), run them again with the same keys and report whether every\n"
    "                        picture and the machine came out identical\n"
    "exit status: 0 ran; 2 bad arguments, an output file that cannot be written, or a battery file that cannot be\n"
    "             read or written (the game still runs; a file that cannot be read is left as it is);\n"
    "             3 the cartridge could not be loaded; 4 the --load-state file was refused;\n"
    "             5 --cpu check found a difference; 6 the frames run again after --rewind-test differed\n"
    "             from the first run\n";

namespace {

// The index of a name is its bit in RunnerKeySpan::keys, so A is bit 0 and L is bit 9; reordering
// the table would hold the wrong keys. The names are upper case because parseKeys converts its
// input before comparing.
const char* const KeyNames[10] = {"A", "B", "SELECT", "START", "RIGHT", "LEFT", "UP", "DOWN", "R", "L"};

// A whole string as an unsigned 32-bit number: decimal, or hex with 0x when allowed.
bool parseNumber(const std::string& text, bool hexOnly, uint32_t& value) {
    std::string digits = text;
    int base = 10;
    // A 0x prefix selects hex even when hexOnly is false; hexOnly makes hex the base for digits
    // without a prefix, so "10" gives 16 with it and 10 without. A bare "0x" is too short for this
    // test and fails below at the x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    } else if (hexOnly) {
        base = 16;
    }
    // An empty part, such as the one after the dash in A@5-, would otherwise pass the loop and be
    // read as 0.
    if (digits.empty()) return false;
    // strtoull would also accept leading spaces, a sign or a second 0x, so the characters are
    // checked first: "-1" is refused here instead of wrapping to a huge number.
    for (char c : digits)
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old value must be
    // reset first. The limit below then catches numbers that fit 64 bits but not 32, such as
    // 4294967296. On failure value is left untouched.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(digits.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// Splits at the first @ into key names and a frame range, and words its own errors, which the
// caller passes on unchanged. A@100-105 gives keys 1, first 100 and last 105; START+A@200 gives
// keys 8 | 1 = 9 with first and last both 200.
bool parseKeys(const std::string& text, RunnerKeySpan& span, std::string& error) {
    const size_t at = text.find('@');
    if (at == std::string::npos || at == 0) {
        error = "--keys needs KEY[+KEY...]@FIRST[-LAST]: " + text;
        return false;
    }
    span.keys = 0;
    size_t start = 0;
    const std::string names = text.substr(0, at);
    // Each pass takes the text up to the next plus. An empty name, as in A++B or A+, matches no
    // table entry and is refused as unknown; a key named twice just sets the same bit again.
    while (true) {
        const size_t plus = names.find('+', start);
        std::string name = names.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        // toupper is undefined for negative values other than EOF, hence the cast through unsigned
        // char.
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        int bit = -1;
        for (int i = 0; i < 10; ++i)
            if (name == KeyNames[i]) bit = i;
        if (bit < 0) {
            error = "unknown key '" + name + "' in --keys " + text;
            return false;
        }
        span.keys |= 1u << bit;
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    const std::string range = text.substr(at + 1);
    const size_t dash = range.find('-');
    bool ok = parseNumber(range.substr(0, dash), false, span.first);
    span.last = span.first;
    if (dash != std::string::npos) ok = ok && parseNumber(range.substr(dash + 1), false, span.last);
    // A reversed range would never match in runnerKeysAt, so it is refused here rather than
    // silently holding nothing.
    if (!ok || span.first == 0 || span.last < span.first) {
        error = "bad frame range in --keys " + text + " (frames count from 1, FIRST <= LAST)";
        return false;
    }
    return true;
}

// ADDR is hex with or without 0x, while COUNT is decimal unless it has the prefix: 03000000:10
// asks for ten words from 0x03000000. Without a colon the count stays 1; a colon with nothing
// after it is refused.
bool parsePeek(const std::string& text, RunnerPeek& peek) {
    const size_t colon = text.find(':');
    peek.count = 1;
    if (!parseNumber(text.substr(0, colon), true, peek.address)) return false;
    return colon == std::string::npos || parseNumber(text.substr(colon + 1), false, peek.count);
}

bool parseSaveState(const std::string& text, RunnerOptions& options) {
    // Searching from the end lets the file name itself contain an @: a@b@30 means file a@b after
    // frame 30.
    const size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0) return false;
    options.saveState = text.substr(0, at);
    return parseNumber(text.substr(at + 1), false, options.saveStateFrame);
}

// Only the first two colons separate fields, so the file name may contain more of them:
// 0x03000000:16:out:1 dumps 16 bytes to out:1.
bool parseDump(const std::string& text, RunnerDump& dump) {
    const size_t first = text.find(':');
    if (first == std::string::npos) return false;
    const size_t second = text.find(':', first + 1);
    if (second == std::string::npos) return false;
    dump.file = text.substr(second + 1);
    return parseNumber(text.substr(0, first), true, dump.address) &&
           parseNumber(text.substr(first + 1, second - first - 1), false, dump.length) && !dump.file.empty();
}

}  // namespace

bool runnerParseOptions(int argc, char** argv, RunnerOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options listed here have one value, and the test below guarantees it exists, which is
        // what makes the argv[++i] reads further down stay in range. A new option with a value
        // must be added to this list.
        const bool takesValue = arg == "--frames" || arg == "--frameskip" || arg == "--keys" || arg == "--peek" ||
                                arg == "--dump" || arg == "--screenshot" || arg == "--wav" || arg == "--sound" ||
                                arg == "--save-state" || arg == "--load-state" || arg == "--cpu" ||
                                arg == "--rewind-test";
        if (takesValue && i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        // This option has two values, so it is not in takesValue and checks argc itself. The
        // bounds test has to come first, so that argv[i + 1] is read only when both values are
        // there.
        if (arg == "--screenshot-every") {
            if (i + 2 >= argc || !parseNumber(argv[i + 1], false, options.screenshotEvery) ||
                options.screenshotEvery == 0) {
                error = "--screenshot-every needs N DIR (N at least 1)";
                return false;
            }
            options.screenshotDir = argv[i + 2];
            i += 2;
            if (options.screenshotDir.empty()) {
                error = "--screenshot-every needs a folder name";
                return false;
            }
            continue;
        }
        if (arg == "--screenshot") {
            options.screenshot = argv[++i];
            if (options.screenshot.empty()) {
                error = "--screenshot needs a file name";
                return false;
            }
            // The continue matters: the else-if chain below does not know this name and would
            // report it as an unknown option.
            continue;
        }
        if (arg == "--wav") {
            options.wav = argv[++i];
            continue;
        }
        if (arg == "--sound") {
            const std::string mixer = argv[++i];
            if (mixer != "unit" && mixer != "classic") {
                error = "--sound needs unit or classic: " + mixer;
                return false;
            }
            options.classicMixer = mixer == "classic";
            continue;
        }
        if (arg == "--frames") {
            if (!parseNumber(argv[++i], false, options.frames)) {
                // The condition has already advanced i, so argv[i] is the refused value, not the
                // option name.
                error = std::string("--frames needs a number: ") + argv[i];
                return false;
            }
        } else if (arg == "--frameskip") {
            if (!parseNumber(argv[++i], false, options.frameSkip)) {
                error = std::string("--frameskip needs a number: ") + argv[i];
                return false;
            }
        } else if (arg == "--keys") {
            RunnerKeySpan span;
            if (!parseKeys(argv[++i], span, error)) return false;
            // Repeated --keys add up, as do --peek and --dump; for options with a single value the
            // last one given wins.
            options.keys.push_back(span);
        } else if (arg == "--peek") {
            RunnerPeek peek;
            if (!parsePeek(argv[++i], peek)) {
                error = std::string("--peek needs ADDR[:COUNT] (ADDR in hex): ") + argv[i];
                return false;
            }
            options.peeks.push_back(peek);
        } else if (arg == "--dump") {
            RunnerDump dump;
            if (!parseDump(argv[++i], dump)) {
                error = std::string("--dump needs ADDR:LEN:FILE (ADDR in hex): ") + argv[i];
                return false;
            }
            options.dumps.push_back(dump);
        } else if (arg == "--save-state") {
            if (!parseSaveState(argv[++i], options)) {
                error = std::string("--save-state needs FILE@FRAME: ") + argv[i];
                return false;
            }
        } else if (arg == "--load-state") {
            options.loadState = argv[++i];
            if (options.loadState.empty()) {
                error = "--load-state needs a file";
                return false;
            }
        } else if (arg == "--cpu") {
            options.cpu = argv[++i];
            if (options.cpu != "interpreter" && options.cpu != "recompiler" && options.cpu != "check") {
                error = "--cpu needs interpreter, recompiler or check: " + options.cpu;
                return false;
            }
        } else if (arg == "--rewind-test") {
            if (!parseNumber(argv[++i], false, options.rewindTest) || options.rewindTest == 0) {
                error = std::string("--rewind-test needs a number of frames (at least 1): ") + argv[i];
                return false;
            }
        } else if (arg == "--battery") {
            options.battery = true;
        } else if (arg == "--regs") {
            options.regs = true;
        } else if (arg == "--bench") {
            options.bench = true;
        } else if (arg == "--debug-print") {
            options.debugPrint = true;
        } else if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a bad argument behind it still fails. The flag only
            // lifts the demand for a cartridge.
            options.help = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (!options.cartridge.empty()) {
            error = "more than one cartridge: " + arg;
            return false;
        } else {
            // A lone "-" also lands here, because the option test wants more than one character.
            // So does an empty argument, but it leaves cartridge empty and the check after the
            // loop still applies.
            options.cartridge = arg;
        }
    }
    if (options.cartridge.empty() && !options.help) {
        error = "no cartridge given";
        return false;
    }
    // The last frame itself is allowed: with 60 frames, a state after frame 60 is accepted and one
    // after frame 61 is refused.
    if (!options.saveState.empty() && options.saveStateFrame > options.frames) {
        error = "--save-state frame " + std::to_string(options.saveStateFrame) + " comes after the last frame (" +
                std::to_string(options.frames) + ")";
        return false;
    }
    // Without --rewind-test the value is 0, which passes for any number of frames.
    if (options.rewindTest > options.frames) {
        error = "--rewind-test " + std::to_string(options.rewindTest) + " goes back further than the frames run (" +
                std::to_string(options.frames) + ")";
        return false;
    }
    return true;
}

// Both ends of a span count, and overlapping spans are combined. With A@100-105 and START@103,
// frame 103 gives 1 | 8 = 9, frame 105 gives 1 and frame 106 gives 0.
uint32_t runnerKeysAt(const RunnerOptions& options, uint32_t frame) {
    uint32_t keys = 0;
    for (const RunnerKeySpan& span : options.keys)
        if (frame >= span.first && frame <= span.last) keys |= span.keys;
    return keys;
}
