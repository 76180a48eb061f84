/*
 * Finds the first ".gba" entry of a zip archive through libzip, reads it into RomBuffer and lets
 * cartImageRead finish the load as for a plain image. cartSize is zero from the size check until
 * cartImageRead sets it, and every refusal leaves it at zero. Failures after the archive is open
 * go through zipFailed, which also releases the archive.
 */
#include "frontend/cart_zip.h"

#include <zip.h>

#include "bus/memory.h"
#include "frontend/cart_reader.h"
#include "frontend/debug_log.h"
#include "platform/file_io.h"

namespace {

// Logs before discarding, because detail may be text owned by the archive, as zip_strerror's is. A
// null archive means nothing was opened.
bool zipFailed(zip_t* archive, const char* format, const char* detail) {
    debugLog(format, detail);
    if (archive) zip_discard(archive);
    cartSize = 0;
    return false;
}

}  // namespace

bool zipLoadCart(const std::string& path) {
    if (filePathKind(path) != FileRegular) return zipFailed(nullptr, ">> Zip archive is not a readable file : %s\n", path.c_str());
    int errorCode = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &errorCode);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        debugLog(">> Zip archive cannot be opened : %s\n", zip_error_strerror(&error));
        zip_error_fini(&error);
        cartSize = 0;
        return false;
    }

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    zip_int64_t index = -1;
    zip_stat_t stat;
    // The loop ends as soon as index is set, so stat still describes the chosen entry when its
    // size is used below.
    for (zip_int64_t i = 0; i < count && index < 0; ++i) {
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
        if (!(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) continue;
        const std::string name = stat.name;
        if (!name.empty() && name.back() != '/' && cartHasExtension(name, ".gba")) index = i;
    }
    if (index < 0) return zipFailed(archive, ">> No .gba cartridge in the zip archive %s\n", path.c_str());

    debugLog(">> Cart size : 0x%llx\n", static_cast<unsigned long long>(stat.size));
    cartSize = 0;
    if (stat.size == 0 || stat.size > romCapacity) return zipFailed(archive, "%s", ">> Cart.Size mismatch\n");
    const uint32_t size = static_cast<uint32_t>(stat.size);

    memRecordBuffers();
    zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!entry) return zipFailed(archive, ">> Zip entry cannot be read : %s\n", zip_strerror(archive));
    const zip_int64_t got = zip_fread(entry, RomBuffer, size);
    // Reading past the end lets the archive check the entry's CRC.
    uint8_t extra;
    // Zero means the entry ended exactly at size, 1 that it is longer than stated; a short first
    // read counts as -1 without another read.
    const zip_int64_t more = got == static_cast<zip_int64_t>(size) ? zip_fread(entry, &extra, 1) : -1;
    const bool readError = got < 0 || (got == static_cast<zip_int64_t>(size) && more < 0);
    // Copied now, since the text belongs to entry, which zip_fclose frees.
    std::string reason = readError ? zip_file_strerror(entry) : "";
    zip_fclose(entry);
    if (got != static_cast<zip_int64_t>(size) || more != 0) {
        if (reason.empty()) reason = "the entry is shorter or longer than the archive says";
        return zipFailed(archive, ">> Zip entry cannot be read : %s\n", reason.c_str());
    }
    zip_discard(archive);
    cartImageRead(size);
    return true;
}
