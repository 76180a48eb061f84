// The overlay menu's pictures, drawn by our own host tool at build time
// (src/frontend/tools/menu_art.cpp): the title and the six button icons, in
// which a pixel of value 0 is transparent, and one picture per touch region,
// drawn whole. All RGB565, row after row.
#pragma once

#include <cstdint>

enum : int {
    MenuTitleWidth = 80,
    MenuTitleHeight = 16,
    MenuIconSize = 32,
    MenuIconCount = 6,
    RegionPictureSize = 24,
    RegionPictureCount = 11,
};

// Icon order: Load, Run, Control, Video, Sound, System.
enum : int { IconLoad = 0, IconRun = 1, IconControl = 2, IconVideo = 3, IconSound = 4, IconSystem = 5 };

struct MenuIconsRecord {
    uint16_t title[MenuTitleWidth * MenuTitleHeight];
    uint16_t icons[MenuIconCount][MenuIconSize * MenuIconSize];
};

extern const MenuIconsRecord MenuIcons;
// By region index: A, B, L, R, Start, Select, Quick Save 1 and 2, Quick Load 1 and 2, Game Screen.
extern const uint16_t RegionPictures[RegionPictureCount][RegionPictureSize * RegionPictureSize];
