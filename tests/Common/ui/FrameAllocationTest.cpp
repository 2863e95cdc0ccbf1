// A menu frame and a gauge frame allocate nothing but the one text buffer each drawn string
// takes while it is printed: no heap object, no block kept, no block larger than that buffer.
// The test binary counts every operator new.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <cstdlib>
#include <new>

#include "Common/base/Memory.h"
#include "Common/input/InputManager.h"
#include "Common/render/RasterBackEnd.h"
#include "Common/render/RendererSupport.h"
#include "Common/ui/HealthBar.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingItem.h"
#include "Common/ui/MenuTitleBox.h"
#include "tests/Common/ui/UITestSupport.h"

// Each operator new counted, then made by the one it replaces (the sanitizer's or the standard
// library's, found by its symbol), so its blocks stay that allocator's own.
namespace frameallocation
{
std::atomic<long> g_nNews{0};

void* Counted(const char* symbol, std::size_t n)
{
    ++g_nNews;
    using NewFunction = void* (*)(std::size_t);
    const auto next = reinterpret_cast<NewFunction>(dlsym(RTLD_NEXT, symbol));
    void* p = next ? next(n) : nullptr;
    if (!p)
        std::abort();
    return p;
}
}

void* operator new(std::size_t n)
{
    return frameallocation::Counted("_Znwm", n);
}
void* operator new[](std::size_t n)
{
    return frameallocation::Counted("_Znam", n);
}

namespace frameallocation
{
// The engine's block header, in front of each block it makes.
constexpr u32 kBlockHeader = 32;

// What one frame allocated: heap objects, blocks kept, and the most the engine's blocks grew.
class Watch
{
public:
    Watch() : m_nNews(g_nNews), m_nChunks(S_Mem::Chunks), m_nTotal(S_Mem::Total) { S_Mem::Peak = m_nTotal; }
    long News() const { return g_nNews - m_nNews; }
    long Kept() const { return long(S_Mem::Chunks) - long(m_nChunks); }
    u32 Growth() const { return S_Mem::Peak - m_nTotal; }

private:
    long m_nNews;
    u32 m_nChunks;
    u32 m_nTotal;
};

// A back end that keeps nothing (recording would allocate): it counts the strings and
// triangle batches sent and the longest string.
class QuietBackEnd : public RasterBackEnd
{
public:
    void RastSendBuffer(RendererSupport::RenderPass&) override { ++m_nBatches; }
    int RastTextWidth() override { return 8; }
    int RastTextHeight() override { return 9; }
    void RastPrintString(const char* text, int, int, const Vector3&) override
    {
        ++m_nStrings;
        m_nLongest = std::max(m_nLongest, u32(std::strlen(text)));
    }
    int m_nBatches = 0;
    int m_nStrings = 0;
    u32 m_nLongest = 0;
};

// Runs frame on the quiet back end and checks what it allocated: no heap object, no block kept,
// and the engine's blocks never more than one string's buffer beyond where they were.
template <class Frame>
QuietBackEnd ExpectOnlyTextBuffers(Frame frame)
{
    RasterBackEnd* recording = RasterBackEnd::Installed();
    QuietBackEnd quiet;
    RasterBackEnd::Install(&quiet);
    const Watch watch;
    frame();
    RendererSupport::Flush();
    EXPECT_EQ(watch.News(), 0);
    EXPECT_EQ(watch.Kept(), 0);
    EXPECT_LE(watch.Growth(), quiet.m_nStrings ? quiet.m_nLongest + 1 + kBlockHeader : 0u);
    RasterBackEnd::Install(recording);
    return quiet;
}

using FrameAllocation = uitest::ScreenTest;

// A menu on a ring of two entries with the stick turning the arrow, and its title box drawn.
TEST_F(FrameAllocation, AMenuFrameAllocatesOnlyItsTextBuffers)
{
    uitest::IconSkeleton skeleton;
    uitest::Definitions definitions{{uitest::RingDefinition({1})}};
    uitest::Stick device;
    InputManager::sm_pCurrentDevice = &device;
    Handle<Menu> menu(Menu::CreateObject());
    Handle<MenuRing> ring(MenuRing::CreateObject());
    ring->Init(menu, Handle<MenuRing>());
    ring->m_aItems.Allocate(2);
    for (int i = 0; i < 2; ++i)
    {
        Handle<MenuRingItem> entry(MenuRingItem::CreateObject());
        entry->m_iSlotID = 4 * i;
        entry->m_iItemInfo = 0;
        entry->SetRing(ring);
        ring->m_aItems[i] = entry;
    }
    menu->m_hCenterItem.SetHandle(MenuRingItem::CreateObject());
    menu->m_hCenterItem->SetRing(ring);
    menu->m_hRootRing = ring;
    menu->m_hCurrPage = ring;
    const std::u16string title = u"Start Game";
    Handle<MenuTitleBox> box(MenuTitleBox::CreateObject());
    box->m_vPos = Vector3(320.0f, 100.0f, 0.0f);
    box->SetTitle(reinterpret_cast<const u16*>(title.data()), 0, int(title.size()), Vector2(300.0f, 90.0f), true, false);
    box->Show(true);

    auto frame = [&] {
        for (int i = 0; i < 4; ++i)
            menu->Animate(1.0f / 240.0f);
        box->Animate(1.0f / 60.0f);
        box->Render();
    };
    device.Set(1.0f, 0.0f);
    for (int i = 0; i < 30; ++i)
        frame();
    device.Set(0.0f, -1.0f); // the arrow turns to slot 4
    EXPECT_GE(ExpectOnlyTextBuffers(frame).m_nStrings, 1);

    box->Destroy();
    menu->m_hCenterItem->Destroy();
    ring->Destroy();
    menu->Destroy();
    InputManager::sm_pCurrentDevice = nullptr;
}

// The gauge easing to new values and drawn.
TEST_F(FrameAllocation, AGaugeFrameAllocatesNothing)
{
    Handle<HealthBar> bar(HealthBar::CreateObject());
    bar->SetValue(HealthBar::kLifeBar, 80);
    bar->SetValue(HealthBar::kOxygenBar, 60);
    bar->Animate(1.0f / 60.0f);
    bar->Render();
    m_Drawn.Collect();
    bar->SetValue(HealthBar::kLifeBar, 30);
    const QuietBackEnd drawn = ExpectOnlyTextBuffers([&] {
        bar->Animate(1.0f / 60.0f);
        bar->Render();
    });
    EXPECT_GE(drawn.m_nBatches, 1);
    bar->Destroy();
}
}
