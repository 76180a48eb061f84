// The BIOS decompression and unpacking services 0x10 to 0x18: bit unpacking,
// LZ77, Huffman and run-length decompression and the difference filters. They
// read r0 (source), r1 (destination) and r2 (BitUnPack's record), work through
// the bus routines byte by byte and change no register. The Vram variants
// write halfwords only.
#pragma once

void swiBitUnPack();
void swiLz77UnCompWram();
void swiLz77UnCompVram();
void swiHuffUnComp();
void swiRlUnCompWram();
void swiRlUnCompVram();
void swiDiff8bitUnFilterWram();
void swiDiff8bitUnFilterVram();
void swiDiff16bitUnFilter();
