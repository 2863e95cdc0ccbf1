#pragma once
// What the scene asks each frame of the screen items and the screen effect, which the user
// interface above the scene provides: it installs the calls at start-up. An uninstalled call does
// nothing (a program or test without an interface).

class SceneOverlay
{
public:
    struct Calls
    {
        void (*m_pfnAnimateItems)(float dt);  // ScreenItems::Animate
        void (*m_pfnAnimateEffect)(float dt); // ScreenEffecter::Animate
        void (*m_pfnRenderItems)();           // ScreenItems::Render
        void (*m_pfnRenderEffect)();          // ScreenEffecter::Render
        void (*m_pfnSetupViewport)();         // ScreenEffecter::SetupViewport
    };

    static void Install(const Calls& calls) { sm_Calls = calls; }

    static void Animate(float dt)
    {
        if (sm_Calls.m_pfnAnimateItems)
            sm_Calls.m_pfnAnimateItems(dt);
        if (sm_Calls.m_pfnAnimateEffect)
            sm_Calls.m_pfnAnimateEffect(dt);
    }
    static void Render()
    {
        if (sm_Calls.m_pfnRenderItems)
            sm_Calls.m_pfnRenderItems();
        if (sm_Calls.m_pfnRenderEffect)
            sm_Calls.m_pfnRenderEffect();
    }
    static void SetupViewport()
    {
        if (sm_Calls.m_pfnSetupViewport)
            sm_Calls.m_pfnSetupViewport();
    }

    static Calls sm_Calls;
};
