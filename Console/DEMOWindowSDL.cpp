// The window module (Console/DEMOWindowModule.h): the demo layer's window through SDL2.

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "Console/DEMO.h"
#include "Console/DEMOWindowModule.h"
#include "Console/PAD.h"

namespace
{
constexpr Uint64 kFramesPerSecond = 60;

SDL_Window* s_pWindow = nullptr;
SDL_Renderer* s_pRenderer = nullptr;
SDL_Texture* s_pTexture = nullptr;
SDL_GameController* s_pPad = nullptr;
bool s_bClosed = false;
Uint64 s_nNextTick = 0;
// The keys that went down since the controls were last read: a key pressed and let go between two
// readings still reads as held in the next one, so that no tap is lost.
bool s_abWentDown[SDL_NUM_SCANCODES] = {};

void Close();

bool Refuse(const char* what, char* error, std::size_t size)
{
    std::snprintf(error, size, "%s: %s", what, SDL_GetError());
    Close();
    return false;
}

std::int8_t Axis(Sint16 value)
{
    return std::int8_t(value / 256);
}

// Whether the key is held now or went down since the last reading.
bool Held(const Uint8* keys, SDL_Scancode key)
{
    return keys[key] || s_abWentDown[key];
}

// Full deflection of a stick pushed by keys.
std::int8_t KeyAxis(const Uint8* keys, SDL_Scancode negative, SDL_Scancode positive)
{
    return std::int8_t((Held(keys, positive) ? PAD_STICK_LIMIT : 0) - (Held(keys, negative) ? PAD_STICK_LIMIT : 0));
}

void OpenFirstPad()
{
    for (int i = 0; i < SDL_NumJoysticks() && !s_pPad; ++i)
        if (SDL_IsGameController(i))
            s_pPad = SDL_GameControllerOpen(i);
}

// Port 0 from the keyboard, with the gamepad's buttons added and its sticks taking over when moved.
PADStatus ReadKeysAndPad()
{
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    static const struct
    {
        SDL_Scancode m_Key;
        SDL_GameControllerButton m_Button;
        std::uint16_t m_wBit;
    } kButtons[] = {
        {SDL_SCANCODE_Z, SDL_CONTROLLER_BUTTON_A, PAD_BUTTON_A},
        {SDL_SCANCODE_SPACE, SDL_CONTROLLER_BUTTON_A, PAD_BUTTON_A},
        {SDL_SCANCODE_X, SDL_CONTROLLER_BUTTON_B, PAD_BUTTON_B},
        {SDL_SCANCODE_C, SDL_CONTROLLER_BUTTON_X, PAD_BUTTON_X},
        {SDL_SCANCODE_V, SDL_CONTROLLER_BUTTON_Y, PAD_BUTTON_Y},
        {SDL_SCANCODE_RETURN, SDL_CONTROLLER_BUTTON_START, PAD_BUTTON_START},
        {SDL_SCANCODE_W, SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_BUTTON_UP},
        {SDL_SCANCODE_S, SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_BUTTON_DOWN},
        {SDL_SCANCODE_A, SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_BUTTON_LEFT},
        {SDL_SCANCODE_D, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_BUTTON_RIGHT},
    };
    PADStatus pad{};
    for (const auto& button : kButtons)
        if (Held(keys, button.m_Key) || (s_pPad && SDL_GameControllerGetButton(s_pPad, button.m_Button)))
            pad.button = std::uint16_t(pad.button | button.m_wBit);
    pad.stickX = KeyAxis(keys, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT);
    pad.stickY = KeyAxis(keys, SDL_SCANCODE_DOWN, SDL_SCANCODE_UP);
    pad.substickX = KeyAxis(keys, SDL_SCANCODE_J, SDL_SCANCODE_L);
    pad.substickY = KeyAxis(keys, SDL_SCANCODE_K, SDL_SCANCODE_I);
    if (!s_pPad)
        return pad;
    // SDL's axes grow downward; the pad's grow upward.
    const auto take = [](std::int8_t& to, Sint16 value) {
        if (Axis(value) != 0)
            to = Axis(value);
    };
    take(pad.stickX, SDL_GameControllerGetAxis(s_pPad, SDL_CONTROLLER_AXIS_LEFTX));
    take(pad.stickY, Sint16(-1 - SDL_GameControllerGetAxis(s_pPad, SDL_CONTROLLER_AXIS_LEFTY)));
    take(pad.substickX, SDL_GameControllerGetAxis(s_pPad, SDL_CONTROLLER_AXIS_RIGHTX));
    take(pad.substickY, Sint16(-1 - SDL_GameControllerGetAxis(s_pPad, SDL_CONTROLLER_AXIS_RIGHTY)));
    pad.triggerLeft = std::uint8_t(SDL_GameControllerGetAxis(s_pPad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) / 128);
    pad.triggerRight = std::uint8_t(SDL_GameControllerGetAxis(s_pPad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) / 128);
    return pad;
}

// Port 0 as the keys and the pad read now, with the keys that went down since the last reading.
PADStatus ReadControls()
{
    const PADStatus pad = ReadKeysAndPad();
    std::fill(std::begin(s_abWentDown), std::end(s_abWentDown), false);
    return pad;
}

void PumpEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        if (event.type == SDL_KEYDOWN && event.key.keysym.scancode < SDL_NUM_SCANCODES)
            s_abWentDown[event.key.keysym.scancode] = true;
        if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE))
            s_bClosed = true;
        else if (event.type == SDL_CONTROLLERDEVICEADDED && !s_pPad)
            OpenFirstPad();
    }
}

// Waits for the next tick of a 60 Hz clock of real time; a late frame starts the clock again.
void Pace()
{
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 now = SDL_GetPerformanceCounter();
    if (s_nNextTick > now)
    {
        SDL_Delay(Uint32((s_nNextTick - now) * 1000 / frequency));
        s_nNextTick += frequency / kFramesPerSecond;
    }
    else
        s_nNextTick = now + frequency / kFramesPerSecond;
}

bool Open(char* error, std::size_t size)
{
    if (s_pWindow)
        return true;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
        return Refuse("SDL_Init", error, size);
    // Without a display SDL falls back on a video driver that shows nothing: a window nobody can
    // see is refused, unless that driver was asked for by name (SDL_VIDEODRIVER).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || !*asked) && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0))
    {
        std::snprintf(error, size, "there is no display to show it on (DISPLAY is not set, or names no display)");
        Close();
        return false;
    }
    s_pWindow = SDL_CreateWindow("vek", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, DEMO_FB_WIDTH, DEMO_FB_HEIGHT, 0);
    if (!s_pWindow)
        return Refuse("SDL_CreateWindow", error, size);
    s_pRenderer = SDL_CreateRenderer(s_pWindow, -1, 0);
    if (!s_pRenderer)
        return Refuse("SDL_CreateRenderer", error, size);
    s_pTexture = SDL_CreateTexture(s_pRenderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, DEMO_FB_WIDTH, DEMO_FB_HEIGHT);
    if (!s_pTexture)
        return Refuse("SDL_CreateTexture", error, size);
    OpenFirstPad();
    s_bClosed = false;
    s_nNextTick = 0;
    std::fill(std::begin(s_abWentDown), std::end(s_abWentDown), false);
    return true;
}

bool Closed()
{
    return s_bClosed;
}

void Present(const unsigned char* rgb, PADStatus* pad)
{
    if (!s_pWindow)
        return;
    SDL_UpdateTexture(s_pTexture, nullptr, rgb, DEMO_FB_WIDTH * 3);
    SDL_RenderClear(s_pRenderer);
    SDL_RenderCopy(s_pRenderer, s_pTexture, nullptr, nullptr);
    SDL_RenderPresent(s_pRenderer);
    PumpEvents();
    *pad = ReadControls();
    Pace();
}

void Close()
{
    if (s_pPad)
        SDL_GameControllerClose(s_pPad);
    if (s_pTexture)
        SDL_DestroyTexture(s_pTexture);
    if (s_pRenderer)
        SDL_DestroyRenderer(s_pRenderer);
    if (s_pWindow)
        SDL_DestroyWindow(s_pWindow);
    s_pPad = nullptr;
    s_pTexture = nullptr;
    s_pRenderer = nullptr;
    s_pWindow = nullptr;
    SDL_Quit();
}

constexpr DEMOWindowModule kModule = {Open, Closed, Present, Close};
}

extern "C" __attribute__((visibility("default"))) const DEMOWindowModule* DEMOWindowModuleGet()
{
    return &kModule;
}
