#pragma once
// Helpers of the user-interface tests: an icon skeleton in the skeleton table with the icon
// sections on it, item definitions in the menu's table, a text table of names, and a renderer on a
// back end that keeps what is printed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/anim/Animation.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Memory.h"
#include "Common/input/InputDevice.h"
#include "Common/math/Color.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuItem.h"
#include "Common/ui/MenuRingIconSection.h"
#include "Common/ui/MenuSceneHost.h"
#include "Common/scene/Scene.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/DrawnPrimitives.h"

namespace uitest
{
constexpr int kMeshSets = 12;
constexpr f32 kInDuration = 0.3f;
constexpr f32 kOutDuration = 0.4f;

// Skeleton 0 of the table: one bone, twelve mesh sets without models, animation 0 (the in
// animation) and 1 (the out animation), both still. Every icon section shows mesh set 0 with both
// animations, but the ring bases' section, which shows mesh set 7 and has none.
class IconSkeleton
{
public:
    IconSkeleton()
    {
        Skeletons.Resize(1);
        Skeleton& s = Skeletons[0];
        s.Bones.Allocate(1);
        s.Bones[0] = Bone{0, -1, -1, -1, 0, 0, Flags16(0), -1};
        s.BoneSets.Allocate(1);
        s.BoneSets[0].Poses.Allocate(1);
        s.BoneSets[0].Poses[0] = Pose(Vector3::Zero, Quat::I);
        s.MeshSets.Allocate(kMeshSets);
        s.Animations.Allocate(2);
        for (int i = 0; i < 2; ++i)
        {
            auto* still = new Animation;
            still->m_Flags.SetFlags(Resource::Dynamic);
            still->mDuration = i ? kOutDuration : kInDuration;
            s.Animations[i] = ResourceHandle(still);
        }
        for (MenuRingIconSection& section : MenuRingIconSection::m_ActualList)
            section = MenuRingIconSection{0, 0, 0, 1};
        MenuRingIconSection::m_ActualList[MenuRingIconSection::kRingBase] = MenuRingIconSection{0, 7, -1, -1};
    }
    ~IconSkeleton()
    {
        MenuRingIconSection::ResetAll();
        Skeletons.Free();
    }
};

// A ring definition of the icon sections, callback and info type.
inline MenuRingItemInfo* RingDefinition(std::vector<u16> sections, MenuCallback callback = nullptr, s32 infoType = -1)
{
    auto* info = new MenuRingItemInfo;
    info->m_pfnCallback = callback;
    info->m_nIcons = u8(sections.size());
    if (!sections.empty())
    {
        info->m_paIconSections = static_cast<u16*>(S_Mem::Alloc(sections.size() * sizeof(u16), false));
        for (size_t i = 0; i < sections.size(); ++i)
            info->m_paIconSections[i] = sections[i];
    }
    info->m_iInfoType = infoType;
    return info;
}

// The menu's definition table for one test; freed after it.
class Definitions
{
public:
    explicit Definitions(std::vector<MenuItem*> items)
    {
        Menu::m_pItemList.Free();
        Menu::m_pItemList.Allocate(int(items.size()));
        for (size_t i = 0; i < items.size(); ++i)
            Menu::m_pItemList[int(i)] = items[i];
    }
    ~Definitions() { Menu::ResetItems(); }
};

// Bytes as the text of a file.
inline std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A table of the strings, each 8-bit character a 16-bit one.
inline void FillTable(TextBlock& table, const std::vector<std::u16string>& strings)
{
    table.CleanupText();
    std::u16string all;
    table.m_nStrings = int(strings.size());
    table.m_pOffsets = strings.empty() ? nullptr : static_cast<u32*>(S_Mem::Alloc(strings.size() * 4, false));
    for (size_t i = 0; i < strings.size(); ++i)
    {
        all += strings[i];
        table.m_pOffsets[i] = u32(all.size());
    }
    table.m_pText = all.empty() ? nullptr : static_cast<u16*>(S_Mem::Alloc(all.size() * 2, false));
    S_Mem::Copy(table.m_pText, all.data(), all.size() * 2);
}

// A device whose stick the test sets.
class Stick : public InputDevice
{
public:
    bool IsValid() const override { return true; }
    void Set(f32 x, f32 y) { m_Axis[AXIS_MAIN].m_vAxis = Vector3(x, y, 0.0f); }
};

// What the back end was asked to print: the text, where and in which colour.
struct Printed
{
    std::string text;
    int x, y;
    Vector3 colour;
};

class PrintingBackEnd : public RecordingRasterBackEnd
{
public:
    void RastPrintString(const char* text, int x, int y, const Vector3& colour) override
    {
        m_aPrinted.push_back(Printed{text, x, y, colour});
    }
    std::vector<Printed> m_aPrinted;
};

// A game that keeps a level scene the test sets and records the states asked of it, with their
// priorities; a request is taken as the game takes it (above the pending priority).
class TestHost : public MenuSceneHost
{
public:
    struct Asked
    {
        Request state;
        int priority;
    };
    int AddScene(Handle<Scene>, const char*) override { return -1; }
    int MenuScene() const override { return -1; }
    void SetMenuScene(int) override {}
    Handle<Scene> GameScene() const override { return m_hScene; }
    void ChooseLevel(const char* path) override { m_sLevel = path; }
    bool RequestGameState(Request state, int priority) override
    {
        if (priority <= m_nPending)
            return false;
        m_nPending = priority;
        m_aAsked.push_back(Asked{state, priority});
        return true;
    }
    void EndForFailure(const char* reason) override
    {
        RequestGameState(kSystemShutdown, 100);
        m_sFailure = reason;
    }
    // The next step: requests start again from priority 0.
    void EndStep() { m_nPending = 0; }

    Handle<Scene> m_hScene;
    std::vector<Asked> m_aAsked;
    int m_nPending = 0;
    std::string m_sLevel;
    std::string m_sFailure; // why the run was asked to end as failed
};

// A renderer on a 640 x 480 view that prints with the back end (no font material).
class ScreenTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Drawn.Start(m_BackEnd)); }
    void TearDown() override { m_Drawn.Stop(); }
    // The texts printed so far, in order; the list starts again.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const Printed& p : m_BackEnd.m_aPrinted)
            texts.push_back(p.text);
        m_BackEnd.m_aPrinted.clear();
        return texts;
    }

    PrintingBackEnd m_BackEnd;
    DrawnPrimitives m_Drawn;
};
}
