// The CPU-bound benchmark cartridge: the display stays in forced blank and
// the program never waits; it runs a mix of THUMB work from ROM (a CRC-32 of
// a buffer in EWRAM, an insertion sort, a multiply loop) and an ARM routine in
// IWRAM with block transfers. RESULT[1] counts the rounds, RESULT[2] holds the last CRC.
#include "cart.h"

u32 benchArmBlocks(u32* words, u32 count);

#define EWRAM_BUF ((u32*)0x02000000)

static u32 crcTable[256];
static u32 sortBuf[64];

static u32 crc32(const u8* p, u32 n) {
    u32 c = 0xFFFFFFFFu;
    while (n--) c = crcTable[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

int main(void) {
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crcTable[i] = c;
    }
    u32 seed = 12345;
    for (u32 i = 0; i < 1024; ++i) {
        seed = seed * 1664525u + 1013904223u;
        EWRAM_BUF[i] = seed;
    }
    for (u32 round = 0;; ++round) {
        RESULT[2] = crc32((const u8*)EWRAM_BUF, 1024);
        for (int i = 0; i < 64; ++i) sortBuf[i] = EWRAM_BUF[(round * 7 + (u32)i * 13) & 1023];
        for (int i = 1; i < 64; ++i) {
            u32 v = sortBuf[i];
            int j = i - 1;
            while (j >= 0 && sortBuf[j] > v) {
                sortBuf[j + 1] = sortBuf[j];
                --j;
            }
            sortBuf[j + 1] = v;
        }
        u32 acc = 0;
        for (int i = 0; i < 256; ++i) acc += EWRAM_BUF[i] * (u32)(i + 1);
        EWRAM_BUF[round & 1023] ^= acc + benchArmBlocks(EWRAM_BUF + 512, 256);
        RESULT[1] = round + 1;
    }
}
