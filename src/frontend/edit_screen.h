// The game screen editor: the pages "Edit Game Screen(H)" and "Edit Game
// Screen(V)", which place the touch regions and the game picture of one
// screen layout on a half-size preview of the screen.
#pragma once

// The region that a tap on the preview places, 0 to 10 (10 the game picture).
extern int selectedRegion;
// The size given to a placed region: (index + 2) x 8 pixels, index 0 to 4.
extern int regionWidthIndex;
extern int regionHeightIndex;

// layout is LayoutH or LayoutV (screen_layout.h).
void drawEditPage(int layout);
void editPageTap(int x, int y, int layout);
// Every region absent, the game picture at its place after "Clear".
void clearLayout(int layout);
