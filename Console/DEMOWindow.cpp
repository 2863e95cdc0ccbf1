// The demo layer's window: the window module, loaded the first time a window is opened. The build
// names the module's file in VEK_WINDOW_MODULE when SDL2 was there to build it.

#include "Console/DEMOWindow.h"

#include <dlfcn.h>

#include <cstdio>

#include "Console/DEMOWindowModule.h"
#include "Console/OS.h"
#include "Console/PAD.h"

namespace
{
// Loaded once and kept to the end of the run.
const DEMOWindowModule* s_pModule = nullptr;
bool s_bOpen = false;
// Why the window could not be opened, the last time it could not.
char s_szError[256] = "this build has no window (SDL2 was not found when it was built)";

void Refused(const char* format, const char* what)
{
    std::snprintf(s_szError, sizeof s_szError, format, what);
    OSReport("DEMO: cannot open the window: %s\n", s_szError);
}

const DEMOWindowModule* LoadModule()
{
#ifdef VEK_WINDOW_MODULE
    if (s_pModule)
        return s_pModule;
    void* library = dlopen(VEK_WINDOW_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        Refused("%s", dlerror());
        return nullptr;
    }
    const auto entry = reinterpret_cast<DEMOWindowModuleEntry>(dlsym(library, kDEMOWindowModuleEntry));
    s_pModule = entry ? entry() : nullptr;
    if (!s_pModule)
        Refused("%s has no window", VEK_WINDOW_MODULE);
    return s_pModule;
#else
    return nullptr;
#endif
}
}

bool DEMOWindowBuilt()
{
#ifdef VEK_WINDOW_MODULE
    return true;
#else
    return false;
#endif
}

bool DEMOOpenWindow()
{
    if (s_bOpen)
        return true;
    const DEMOWindowModule* module = LoadModule();
    if (!module)
        return false;
    char error[sizeof s_szError] = {};
    if (!module->m_pOpen(error, sizeof error))
    {
        Refused("%s", error);
        return false;
    }
    s_bOpen = true;
    return true;
}

const char* DEMOWindowError()
{
    return s_szError;
}

bool DEMOWindowClosed()
{
    return s_bOpen && s_pModule->m_pClosed();
}

void DEMOWindowPresent(const unsigned char* rgb)
{
    if (!s_bOpen)
        return;
    PADStatus pad{};
    s_pModule->m_pPresent(rgb, &pad);
    PADSetLivePort(0, &pad);
}

void DEMOCloseWindow()
{
    if (!s_bOpen)
        return;
    s_pModule->m_pClose();
    s_bOpen = false;
    PADSetLivePort(0, nullptr);
}
