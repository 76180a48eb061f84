// The desktop window's event handling.
#pragma once

union SDL_Event;

// Opens the controllers already plugged in and hands the key poll to the keys.
void sdlEventsStart();
// A cartridge handed over by a second instance: the window to the front, the cartridge loaded and run.
void sdlTakeHandOver();
// One event; false when the program is to end.
bool sdlHandleEvent(const SDL_Event& e);
