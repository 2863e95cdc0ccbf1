#pragma once
// The window module: the demo layer's window built as a library of its own (with SDL2), which
// DEMOOpenWindow loads at run time, so a headless run never loads the window library and the ones
// it stands on. The module exports one function that answers its services as a table; it calls
// nothing of the program.

#include <cstddef>

#include "Console/PAD.h"

struct DEMOWindowModule
{
    // Opens the window; false, with the reason written into error, when it cannot.
    bool (*m_pOpen)(char* error, std::size_t size);
    // True once the window was closed by its user.
    bool (*m_pClosed)();
    // Shows the frame buffer (DEMO_FB_WIDTH x DEMO_FB_HEIGHT red, green, blue bytes), reads the
    // keyboard and the first gamepad into pad and waits for the next 60 Hz tick.
    void (*m_pPresent)(const unsigned char* rgb, PADStatus* pad);
    // Closes the window; opening it again is allowed.
    void (*m_pClose)();
};

// The name of the module's one exported function, a DEMOWindowModuleEntry.
constexpr const char* kDEMOWindowModuleEntry = "DEMOWindowModuleGet";
using DEMOWindowModuleEntry = const DEMOWindowModule* (*)();
