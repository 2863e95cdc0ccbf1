#pragma once
// Helpers of the time-bar tests: a level (a stage that is its own scene, with objects placed on it
// by GUID), time bars described in a few lines and built in memory, hand-made stored bytes, and a
// fixture with the time-bar tree over loose files.

#include <cstring>
#include <string>
#include <vector>

#include "Common/base/HandleFixup.h"
#include "Common/object/SceneLookup.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/MessageBlock.h"
#include "Common/resource/SpecificMessageBlock.h"
#include "Common/resource/TimeBar.h"
#include "Common/resource/TimeBarController.h"
#include "tests/Common/object/ObjectTestSupport.h"
#include "tests/Common/resource/ResourceTestSupport.h"
#include "tests/support/ByteWriter.h"

inline VEK_GUID TestGuid(u32 id)
{
    VEK_GUID guid;
    guid.Set(id, 0, 0, 0);
    return guid;
}

// An object of the actor class: a time-bar player tells it when it starts and ends.
inline const Class kTestActorClass = TestClass(TimeBarController::kActorClassID, "Actor", CLASSOF(ControlledObject));

// The level: a stage object that is its own scene, and the objects placed on it.
class Stage : public SceneLookup
{
public:
    // scene: the scene object (null: a journalling object named "scene").
    explicit Stage(ControlledObject* scene = nullptr) : m_pPrevious(Install(this)), m_hScene(scene ? scene : Named("scene"))
    {
    }
    ~Stage() override
    {
        Clear();
        Install(m_pPrevious);
    }

    // Destroys every object and the scene (their controllers end with them).
    void Clear()
    {
        for (Handle<Subject>& object : m_aObjects)
            object->Destroy();
        m_aObjects.clear();
        if (m_hScene.IsValid())
            m_hScene->Destroy();
        m_hScene = Handle<ControlledObject>();
    }
    Subject* Place(const char* name, u32 guid, const Class* pClass = &Subject::StaticClass)
    {
        m_aObjects.emplace_back(new Subject);
        Subject* object = m_aObjects.back().Ptr();
        object->m_name = name;
        object->m_GUID = TestGuid(guid);
        object->m_pClass = pClass;
        return object;
    }
    Handle<ControlledObject> Scene() const { return m_hScene; }

    bool IsPlaced(const ControlledObject& object) const override { return Find(&object); }
    Handle<ControlledObject> FindScene(ControlledObject& object) const override
    {
        const bool bOurs = &object == m_hScene.Ptr() || Find(&object);
        return bOurs ? m_hScene : Handle<ControlledObject>();
    }
    Handle<BaseTarget> FindObject(ControlledObject&, const VEK_GUID& guid) const override
    {
        for (const Handle<Subject>& object : m_aObjects)
            if (object->m_GUID == guid)
                return object;
        return Handle<BaseTarget>();
    }
    Handle<BaseTarget> ContainObjects(ControlledObject&, ContainCallback callback, void* pData) const override
    {
        for (const Handle<Subject>& object : m_aObjects)
            if (Handle<BaseTarget> stop = callback(object, nullptr, pData); stop.IsValid())
                return stop;
        return Handle<BaseTarget>();
    }

private:
    bool Find(const ControlledObject* object) const
    {
        for (const Handle<Subject>& placed : m_aObjects)
            if (placed.Ptr() == object)
                return true;
        return false;
    }

    static Subject* Named(const char* name)
    {
        Subject* subject = new Subject;
        subject->m_name = name;
        return subject;
    }

    const SceneLookup* m_pPrevious;
    Handle<ControlledObject> m_hScene;
    std::vector<Handle<Subject>> m_aObjects;
};

// A time bar described in a few lines, built in memory as the reader would build it.
struct BarPlan
{
    struct BlockSpec
    {
        int m_nSection;
        float m_fStart;
        float m_fDuration;
        u32 m_dwMessage;            // a general block's message ID
        std::vector<Var*> m_params; // a specific block's parameters (owned until built)
        bool m_bGeneral;
    };
    struct LineSpec
    {
        u16 m_wType;
        u32 m_dwCode;
        std::vector<BlockSpec> m_blocks;
    };
    struct ObjectSpec
    {
        u32 m_dwGuid; // 0: no object
        std::vector<LineSpec> m_lines;
    };

    std::vector<u8> m_flags; // one per section: its end-on-message flag
    u8 m_byType = 0;
    std::vector<ObjectSpec> m_objects;

    BarPlan& Sections(std::vector<u8> flags)
    {
        m_flags = std::move(flags);
        return *this;
    }
    BarPlan& On(u32 guid)
    {
        m_objects.push_back({guid, {}});
        return *this;
    }
    BarPlan& Line(u16 type, u32 code = 0xFFFFFFFF)
    {
        m_objects.back().m_lines.push_back({type, code, {}});
        return *this;
    }
    // A general block sending message id (no parameter).
    BarPlan& Send(int section, float start, float duration, u32 id)
    {
        m_objects.back().m_lines.back().m_blocks.push_back({section, start, duration, id, {}, true});
        return *this;
    }
    // A specific block with its parameters.
    BarPlan& Do(int section, float start, float duration, std::vector<Var*> params = {})
    {
        m_objects.back().m_lines.back().m_blocks.push_back({section, start, duration, 0, std::move(params), false});
        return *this;
    }

    // The bar in memory; line objects are the stand-ins of their GUIDs.
    TimeBar* Build(std::vector<Handle<Subject>>& standIns);
    // The bar as the system writes it ("TIMB" version 4).
    Bytes Write();
};

inline TimeBar* BarPlan::Build(std::vector<Handle<Subject>>& standIns)
{
    TimeBar* bar = new TimeBar;
    bar->m_byType = m_byType;
    bar->m_aSections.Resize(int(m_flags.size()));
    for (size_t s = 0; s < m_flags.size(); ++s)
        bar->m_aSections[int(s)] = {m_flags[s], u32(s)};
    bar->m_pLines.Allocate(int(m_objects.size()));
    for (size_t i = 0; i < m_objects.size(); ++i)
    {
        ObjectFunctionLine& objectLine = bar->m_pLines[int(i)];
        objectLine.m_pTimeBar = bar;
        if (m_objects[i].m_dwGuid)
        {
            standIns.emplace_back(new Subject);
            standIns.back()->m_GUID = TestGuid(m_objects[i].m_dwGuid);
            objectLine.m_hObject = standIns.back();
        }
        objectLine.m_ppLines.Allocate(int(m_objects[i].m_lines.size()));
        for (size_t j = 0; j < m_objects[i].m_lines.size(); ++j)
        {
            const LineSpec& plan = m_objects[i].m_lines[j];
            GeneralMessageLine* line = GeneralMessageLine::Create(plan.m_wType);
            objectLine.m_ppLines[int(j)] = line;
            line->m_pObjectLine = &objectLine;
            if (plan.m_wType == GeneralMessageLine::kSpecific)
                static_cast<SpecificMessageLine*>(line)->m_dwMessageID = plan.m_dwCode;
            if (plan.m_wType == GeneralMessageLine::kCameraTrack)
                continue;
            line->m_pSections.Allocate(int(m_flags.size()));
            for (int s = 0; s < int(m_flags.size()); ++s)
            {
                LineSection& section = line->m_pSections[s];
                section.m_pLine = line;
                int count = 0;
                for (const BlockSpec& block : plan.m_blocks)
                    count += block.m_nSection == s;
                section.m_ppBlocks.Allocate(count);
                int k = 0;
                for (const BlockSpec& block : plan.m_blocks)
                {
                    if (block.m_nSection != s)
                        continue;
                    MessageBlock* made = MessageBlock::Create(block.m_bGeneral ? MessageBlock::kGeneral
                                                                                : MessageBlock::kSpecific);
                    made->SetParent(&section);
                    made->m_fStart = block.m_fStart;
                    made->m_fDuration = block.m_fDuration;
                    if (block.m_bGeneral)
                        static_cast<GeneralMessageBlock*>(made)->m_pMessage =
                            new VarMessage(Handle<ControlledObject>(), block.m_dwMessage, nullptr, 0, 0.0f);
                    else
                    {
                        VarArray* params = new VarArray;
                        for (Var* p : block.m_params)
                            *params->m_apVars.Append() = p->Clone();
                        static_cast<SpecificMessageBlock*>(made)->m_pParams = params;
                    }
                    section.m_ppBlocks[k++] = made;
                }
            }
        }
    }
    return bar;
}

inline Bytes BarPlan::Write()
{
    std::vector<Handle<Subject>> standIns;
    TimeBar* bar = Build(standIns);
    const Bytes bytes = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { bar->Serialize(ar); });
    delete bar;
    for (Handle<Subject>& standIn : standIns)
        standIn->Destroy();
    for (const ObjectSpec& object : m_objects)
        for (const LineSpec& line : object.m_lines)
            for (const BlockSpec& block : line.m_blocks)
                for (Var* p : block.m_params)
                    delete p;
    m_objects.clear();
    return bytes;
}

// A stored handle written by hand: the class ID, then the GUID (u32 id and 12 zero bytes) unless
// the handle is null.
inline ByteWriter& StoredHandle(ByteWriter& w, u32 classID, u32 guid)
{
    w.U32(classID);
    return classID ? w.U32(guid).U32(0).U32(0).U32(0) : w;
}

// The resource tests with the time-bar tree over loose files in "ScriptSource" and a level.
struct TimeBarTest : ResourceTest
{
    ResourceTree* m_pTree = nullptr;
    Stage* m_pStage = nullptr;

    void SetUp() override
    {
        ResourceTest::SetUp();
        Journal().clear();
        m_pTree = G_ResourceDirectory.NewResourceTree(8015, "ScriptSource", 0x8);
        m_pStage = new Stage(MakeScene());
    }
    // The level's scene object (null: a journalling object named "scene").
    virtual ControlledObject* MakeScene() { return nullptr; }
    void TearDown() override
    {
        TimeBarController::m_hCurrTimeBarCntrllr = Handle<TimeBarController>();
        delete m_pStage;
        ResourceTest::TearDown();
    }

    u32& MemoryInUse() { return G_ResourceDirectory.Stats(8015).m_dwMemoryUsed; }
    ResourceHandle Put(const std::string& name, const Bytes& bytes)
    {
        disc.File("ScriptSource/" + name, std::string(bytes.begin(), bytes.end()));
        EXPECT_TRUE(disc.Insert());
        return ResourceHandle(m_pTree->Add(name.c_str()));
    }
    TimeBar* Bar(const ResourceHandle& h) { return static_cast<TimeBar*>(h.m_pResource); }

    // A new player of bar on the scene, attached as a message would attach it.
    Handle<TimeBarController> Play(const ResourceHandle& bar, int repeat, std::vector<Var*> params = {}, u8 type = 0)
    {
        Handle<TimeBarController> player;
        player = BaseController::Create(CLASS_TIME_BAR_CONTROLLER);
        ParamterInfo info;
        info.m_iType = type;
        for (Var* p : params)
            *info.m_vParams.m_apVars.Append() = p;
        player->Initialise(m_pStage->Scene(), bar, info, repeat);
        return player;
    }
    // The messages the line objects and the scene received, in order ("name.Msg id"); forgets them.
    static std::vector<std::string> TakeMessages()
    {
        std::vector<std::string> lines = Journal();
        Journal().clear();
        return lines;
    }
};
