// Message boxes over the desktop window; also written to the error stream,
// where a box cannot be shown (no display) it is all the user gets.
#include <SDL.h>

#include <cstdio>

#include "platform/dialogs.h"

void platformMessageBox(const char* title, const char* text) {
    std::fprintf(stderr, "korvalink: %s\n", text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, *title ? title : "Korvalink", text, nullptr);
}
