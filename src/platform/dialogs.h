// The platform's message boxes: modal, with an OK button only. The desktop
// program shows them over its window; the headless layer writes them to the
// error stream and keeps them for tests.
#pragma once

void platformMessageBox(const char* title, const char* text);
