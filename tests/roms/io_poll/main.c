// Waits for the vertical blank by polling DISPSTAT, twelve times, and records
// what a polling program sees of the line clock and the keys.
//   RESULT[1]  frames seen
//   RESULT[2]  highest VCOUNT seen
//   RESULT[3]  HBlank flag rises seen in the visible part of frame 2
//   RESULT[4]  visible lines seen in frame 2 (VCOUNT changes, the first line included)
//   RESULT[8 + f]  VCOUNT (low half) and KEYINPUT (high half) when VBlank f was seen, f = 1 to 12
#include "cart.h"

enum { Frames = 12 };

int main(void) {
    u32 highest = 0;
    for (u32 frame = 1; frame <= Frames; ++frame) {
        while (DISPSTAT & 1) {
            const u32 line = VCOUNT;
            if (line > highest) highest = line;
        }
        u32 lastStatus = DISPSTAT;
        u32 lastLine = VCOUNT;
        u32 hblankRises = 0;
        u32 lines = 1;
        for (;;) {
            // VCOUNT first: a line change between the two reads is then seen next time round.
            const u32 line = VCOUNT;
            const u32 status = DISPSTAT;
            if (status & 1) break;
            if ((status & 2) && !(lastStatus & 2)) ++hblankRises;
            if (line != lastLine) ++lines;
            if (line > highest) highest = line;
            lastStatus = status;
            lastLine = line;
        }
        RESULT[8 + frame] = VCOUNT | ((u32)KEYINPUT << 16);
        if (frame == 2) {
            RESULT[3] = hblankRises;
            RESULT[4] = lines;
        }
    }
    RESULT[1] = Frames;
    RESULT[2] = highest;
    RESULT[0] = CART_DONE;
    for (;;) {
    }
}
