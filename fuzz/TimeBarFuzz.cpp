// Arbitrary bytes as a time bar's payload ("TIMB" chunk or bare body): the resource system loads
// it, binds it to a small level whose objects have GUIDs 1 to 3, and a time-bar player plays it
// for a few updates, answering the next-section message on the way, then ends it.

#include "Common/base/GeneralLog.h"
#include "Common/object/SceneLookup.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/TimeBar.h"
#include "Common/resource/TimeBarController.h"
#include "fuzz/FuzzResource.h"

namespace
{
class FuzzObject : public ControlledObject
{
public:
    const Class* DynamicClass() const override { return &ControlledObject::StaticClass; }
};

// The level: the scene and three objects on it.
class FuzzLevel : public SceneLookup
{
public:
    FuzzLevel() : m_hScene(new FuzzObject)
    {
        for (u32 i = 0; i < 3; ++i)
        {
            m_ahObjects[i] = Handle<ControlledObject>(new FuzzObject);
            m_ahObjects[i]->m_GUID.Set(i + 1, 0, 0, 0);
        }
        m_pPrevious = Install(this);
    }
    ~FuzzLevel() override
    {
        Install(m_pPrevious);
        for (Handle<ControlledObject>& object : m_ahObjects)
            object->Destroy();
        m_hScene->Destroy();
    }
    bool IsPlaced(const ControlledObject& object) const override { return &object != m_hScene.Ptr(); }
    Handle<ControlledObject> FindScene(ControlledObject&) const override { return m_hScene; }
    Handle<BaseTarget> FindObject(ControlledObject&, const VEK_GUID& guid) const override
    {
        for (const Handle<ControlledObject>& object : m_ahObjects)
            if (object->m_GUID == guid)
                return object;
        return Handle<BaseTarget>();
    }
    Handle<BaseTarget> ContainObjects(ControlledObject&, ContainCallback callback, void* pData) const override
    {
        for (const Handle<ControlledObject>& object : m_ahObjects)
            callback(object, nullptr, pData);
        return Handle<BaseTarget>();
    }

    Handle<ControlledObject> m_hScene;
    Handle<ControlledObject> m_ahObjects[3];
    const SceneLookup* m_pPrevious;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    G_ResourceDirectory.Init();
    ResourceTree* tree = G_ResourceDirectory.NewResourceTree(8015, "ScriptSource", 0x8);
    {
        FuzzLevel level;
        ResourceHandle bar(tree->Add("fuzz.tmb"));
        if (LoadFuzzResource(*bar.m_pResource, data, size))
        {
            Handle<TimeBarController> made;
            made = BaseController::Create(CLASS_TIME_BAR_CONTROLLER);
            ParamterInfo params;
            made->Initialise(level.m_hScene, bar, params, 2);
            for (int step = 0; step < 16 && made->GetOwner().IsValid(); ++step)
            {
                made->Animate(0.25f);
                if (step == 4)
                    level.m_hScene->MessageSend(Handle<ControlledObject>(), TimeBarController::MSG_NEXT_SECTION, nullptr,
                                                false);
            }
            made->Destroy();
            TimeBarController::m_hCurrTimeBarCntrllr = Handle<TimeBarController>();
        }
    }
    G_ResourceDirectory.Terminate();
    return 0;
}
