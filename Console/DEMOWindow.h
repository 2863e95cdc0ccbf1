#pragma once
// The demo layer's optional window (built with SDL2): shows each presented frame, paced to 60
// frames a second of real time, and plays controller port 0 from the keyboard and the first
// gamepad. Without SDL2 at build time there is no window and opening one says so.
//
// Keyboard: arrow keys main stick; I, J, K, L second stick; W, A, S, D the cross pad; Z or
// space A; X B; C X; V Y; Return START. Escape or closing the window ends the run.

// True when this build has the window.
bool DEMOWindowBuilt();
// Opens the window; false when it was not built, or when it cannot be opened: there is no display
// to show it on, or SDL2 refuses it (the reason goes through OSReport, and DEMOWindowError gives
// it).
bool DEMOOpenWindow();
// Why the window could not be opened.
const char* DEMOWindowError();
// True once the window was closed by its user: the run should end in order.
bool DEMOWindowClosed();
// Shows the frame buffer (640 x 480 red, green, blue bytes), reads the controls into port 0 and
// waits for the next 60 Hz tick; nothing when no window is open.
void DEMOWindowPresent(const unsigned char* rgb);
// Closes the window and gives port 0 back to the pad script.
void DEMOCloseWindow();
