// The nine slots: their files, the pictures beside them (PNG through
// libpng's simplified interface, from and to memory, so that a file is read
// only up to its limit) and the save, load and notice of the keys and the
// States page.
#include "frontend/state_slots.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "bus/frame_hooks.h"
#include "cpu/cpu_state.h"
#include "frontend/cart_reader.h"
#include "frontend/debug_log.h"
#include "frontend/frame_output.h"
#include "frontend/save_state.h"
#include "frontend/shell.h"
#include "frontend/text.h"
#include "platform/file_io.h"
#include "sound/sound_output.h"
#include "video/renderer.h"

namespace {

// The console's five-bit fields widened to eight with their top bits copied
// into the new low bits, as the screenshots do.
void rgbOf(uint16_t pixel, uint8_t* rgb) {
    // Red sits in the top five bits, green in the middle six and blue in the low five. Full red,
    // 31, becomes 31 << 3 | 31 >> 2 = 248 | 7 = 255 and zero stays 0, so the whole eight-bit range
    // is reached.
    const uint32_t red = pixel >> 11, green = (pixel >> 5) & 0x3F, blue = pixel & 0x1F;
    rgb[0] = uint8_t((red << 3) | (red >> 2));
    rgb[1] = uint8_t((green << 2) | (green >> 4));
    rgb[2] = uint8_t((blue << 3) | (blue >> 2));
}

// Dropping the low bits undoes rgbOf exactly: green 63 widens to 255 and 255 >> 2 is 63 again.
uint16_t pixelOf(const uint8_t* rgb) {
    return uint16_t((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | (rgb[2] >> 3));
}

// Turns SlotPictureWidth x SlotPictureHeight RGB565 pixels into a PNG held in memory, so that
// slotSave can find an encoding failure before it opens a file.
bool encodePicture(const uint16_t* pixels, std::vector<uint8_t>& png) {
    std::vector<uint8_t> rgb(size_t{SlotPictureWidth} * SlotPictureHeight * 3);
    for (int i = 0; i < SlotPictureWidth * SlotPictureHeight; ++i) rgbOf(pixels[i], &rgb[size_t(i) * 3]);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = SlotPictureWidth;
    image.height = SlotPictureHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng just reports in size how much room the PNG needs; the second call
    // then fills a buffer of that size. A row is 120 * 3 = 360 bytes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), SlotPictureWidth * 3, nullptr)) return false;
    png.resize(size);
    const bool encoded = png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), SlotPictureWidth * 3, nullptr);
    png_image_free(&image);
    // The second call sets size to the bytes really written, so the vector is cut to the PNG
    // itself.
    png.resize(size);
    return encoded;
}

// The index is not checked here; a caller must have passed the slot through validSlot first.
const char* slotExtension(int slot) {
    static const char* const Extensions[StateSlotCount] = {"sv0", "sv1", "sv2", "sv3", "sv4", "sv5", "sv6", "sv7", "sv8"};
    return Extensions[slot];
}

bool validSlot(int slot) { return slot >= 0 && slot < StateSlotCount; }

// The notice over the dimmed picture, red with a white shadow (the warning
// colour for a failure, which then stays a little longer).
void showNotice(const std::string& text) {
    // A character is six pixels wide, so 38 of them take 228 pixels from x = 10. Longer text keeps
    // 36 characters and gains two dots, which is 38 again.
    const std::string shown = text.size() > 38 ? text.substr(0, 36) + ".." : text;
    // The shadow goes down first, one pixel right and below, so that the coloured text drawn next
    // covers it where they overlap.
    drawTextPitched(11, 11, shown.c_str(), 0xFFFF, &FrameBuffer[0][0], FrameWidth, FrameLines);
    drawTextPitched(10, 10, shown.c_str(), 0xF945, &FrameBuffer[0][0], FrameWidth, FrameLines);
    frameOutput();
}

}  // namespace

std::string slotStatePath(int slot) { return validSlot(slot) ? replaceExtension(slotExtension(slot)) : ""; }

// The check is repeated because an invalid slot would otherwise give the bare name ".png" instead
// of an empty path.
std::string slotPicturePath(int slot) { return validSlot(slot) ? slotStatePath(slot) + ".png" : ""; }

// The caller's array must hold 120 * 80 = 9600 pixels.
void slotPictureFromFrame(uint16_t* pixels) {
    // Each picture pixel is the mean of a 2 x 2 square of the screen (line L in FrameBuffer line L + 1).
    for (int y = 0; y < SlotPictureHeight; ++y)
        for (int x = 0; x < SlotPictureWidth; ++x) {
            uint32_t sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    uint8_t rgb[3];
                    rgbOf(FrameBuffer[1 + 2 * y + dy][2 * x + dx], rgb);
                    for (int c = 0; c < 3; ++c) sum[c] += rgb[c];
                }
            // The mean rounds down: two white and two black pixels sum to 510 a channel, giving
            // 127, which pixelOf stores as 15 of 31 for red and blue.
            const uint8_t mean[3] = {uint8_t(sum[0] / 4), uint8_t(sum[1] / 4), uint8_t(sum[2] / 4)};
            pixels[y * SlotPictureWidth + x] = pixelOf(mean);
        }
}

bool slotSave(int slot, std::string& error) {
    if (!validSlot(slot) || cartPath.empty()) {
        error = "no cartridge";
        return false;
    }
    const std::string statePath = slotStatePath(slot), picturePath = slotPicturePath(slot);
    // A cartridge whose own file bears one of the slot names would be replaced by the save, so the
    // slot is refused.
    if (fileSamePath(statePath, cartPath) || fileSamePath(picturePath, cartPath)) {
        error = "the cartridge has that name";
        return false;
    }
    std::vector<uint8_t> image(StateFileSize), png;
    // State and picture are both complete in memory before a file is begun. The picture comes from
    // FrameBuffer as it stands, so a caller must not dim the frame or draw a notice first.
    stateBuildImage(image.data());
    uint16_t pixels[SlotPictureWidth * SlotPictureHeight];
    slotPictureFromFrame(pixels);
    if (!encodePicture(pixels, png)) {
        error = "the picture cannot be made";
        return false;
    }
    // Both files are written whole beside their targets before either is
    // renamed into place; the state goes first, and a picture that then
    // cannot follow is removed rather than left showing an older moment.
    AtomicFile state, picture;
    if (!fileAtomicBegin(statePath, state, error)) return false;
    if (!fileAtomicBegin(picturePath, picture, error)) {
        // The state file has been begun by now and must be given up, or its unfinished copy would
        // be left behind.
        fileAtomicAbandon(state);
        return false;
    }
    // A failed write is noted in the file's error text, so both writes run and are judged together
    // below.
    fileAtomicWrite(state, image.data(), image.size());
    fileAtomicWrite(picture, png.data(), png.size());
    if (!state.error.empty() || !picture.error.empty()) {
        error = !state.error.empty() ? state.error : picture.error;
        fileAtomicAbandon(state);
        fileAtomicAbandon(picture);
        debugLog(">> Save state file failed: %s: %s\n", statePath.c_str(), error.c_str());
        return false;
    }
    // Up to this commit neither target has been replaced, so a failure here still leaves the
    // slot's older pair.
    if (!fileAtomicCommit(state, error)) {
        fileAtomicAbandon(picture);
        debugLog(">> Save state file failed: %s: %s\n", statePath.c_str(), error.c_str());
        return false;
    }
    // The new state is already in place, so a picture failure goes to a string of its own and the
    // save still counts as done.
    std::string pictureError;
    if (!fileAtomicCommit(picture, pictureError)) {
        std::remove(picturePath.c_str());
        debugLog(">> Slot picture not written: %s: %s\n", picturePath.c_str(), pictureError.c_str());
    }
    debugLog(">> Save state file OK\n");
    return true;
}

void slotPictureWrite(int slot, const uint16_t* pixels) {
    std::vector<uint8_t> png;
    std::string error;
    const std::string path = slotPicturePath(slot);
    // An encoding failure skips the write, and both failures end in the removal below.
    if (encodePicture(pixels, png) && fileWriteAtomic(path, png.data(), png.size(), error)) return;
    std::remove(path.c_str());
    debugLog(">> Slot picture not written: %s: %s\n", path.c_str(), error.c_str());
}

bool slotLoad(int slot, std::string& error) {
    if (!validSlot(slot) || cartPath.empty()) {
        error = "no cartridge";
        return false;
    }
    if (stateLoadFile(slotStatePath(slot))) return true;
    // slotStateAction compares this text with "no such file", so the wording matters there and not
    // just on screen.
    error = stateRefusalReason();
    return false;
}

// The caller's pixels are written in the last loop alone, so a false return leaves them untouched.
bool slotPictureRead(int slot, uint16_t* pixels) {
    if (!validSlot(slot)) return false;
    std::vector<uint8_t> file;
    if (fileReadAll(slotPicturePath(slot), file, SlotPictureFileLimit).status != FileReadOk) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // This step reads the header but no pixels, so the size can be checked before anything is
    // decoded.
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
    // The buffers here and at the caller are sized for 120 x 80, so a larger picture would run
    // past them. Leaving before the finishing read means the image must be freed by hand.
    if (image.width != SlotPictureWidth || image.height != SlotPictureHeight) {
        png_image_free(&image);
        return false;
    }
    // Asking for this format makes libpng convert whatever the file holds, grey or palette too, to
    // three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(size_t{SlotPictureWidth} * SlotPictureHeight * 3);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), SlotPictureWidth * 3, nullptr)) {
        png_image_free(&image);
        return false;
    }
    for (int i = 0; i < SlotPictureWidth * SlotPictureHeight; ++i) pixels[i] = pixelOf(&rgb[size_t(i) * 3]);
    return true;
}

bool slotSavedAt(int slot, std::string& date, std::string& time) {
    struct stat info {};
    // A directory or other special file of that name counts as no state. The caller's date and
    // time are set on success alone.
    if (!validSlot(slot) || cartPath.empty() || ::stat(slotStatePath(slot).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::tm local{};
    const std::time_t when = info.st_mtime;
    if (!localtime_r(&when, &local)) return false;
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    date = text;
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    time = text;
    return true;
}

void slotStateAction(bool save, int slot) {
    // A key that arrives while RunState is StateBusy is dropped here, so one save or load cannot
    // start inside another.
    if (!validSlot(slot) || RunState.load(std::memory_order_relaxed) != Running) return;
    pauseEmulation(0);
    RunState = StateBusy;
    const std::string number = std::to_string(slot + 1);
    // The picture is taken before the notice dims the frame.
    std::string error;
    bool done;
    if (save) {
        done = slotSave(slot, error);
        dimFrameInPlace();
        showNotice(done ? "Saving state to SLOT#" + number : "Cannot save state to SLOT#" + number + ": " + error);
    } else {
        // Loading takes no picture, so the frame can be dimmed at once.
        dimFrameInPlace();
        done = slotLoad(slot, error);
        // An empty slot is an ordinary case and gets a shorter notice than a file that was
        // refused.
        if (!done && error == "no such file")
            showNotice("No state in SLOT#" + number);
        else
            showNotice(done ? "Loading state from SLOT#" + number : "Cannot load SLOT#" + number + ": " + error);
    }
    // Half a second is enough for a success; a failure stays for one and a half so that its reason
    // can be read.
    waitMs(done ? 500 : 1500);
    // Success and failure share this way out: after a failed load or save the game runs on as
    // well.
    RunState = Running;
    CpuState.stopRequest = 0;
    if (soundOn) soundChannelPlay();
    resumeEmulation();
    debugLog(">> system resumed\n");
}
