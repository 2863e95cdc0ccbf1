/*
 * Implements the two value kinds that refer to objects: serializing, logging, and converting each
 * from the other on assignment. A VarHandle copies a handle directly. A VarGUID is resolved
 * through SetImplicit, which looks the GUID up in the scene of a context object via SceneLookup
 * and stores the result in the GUID value's cache handle. So a VarHandle assigned from a VarGUID
 * first refreshes that cache on the source.
 */
#include "Common/object/VarObject.h"

#include "Common/base/Archive.h"
#include "Common/base/LogStream.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/SceneLookup.h"

VEK_DEFINE_CLASS(VarHandle, Var, VarClassID::kHandle, "Var Handle")
VEK_DEFINE_CLASS(VarGUID, Var, VarClassID::kGUID, "Var GUID")
VEK_DEFINE_VAR_FROM_PARAM(VarHandle)
VEK_DEFINE_VAR_FROM_ELEMENT(VarHandle)

VarGUID::VarGUID(Handle<ControlledObject> owner, const VarMessage& msg) : m_GUID(false, false)
{
    EvaluateParam(owner, msg);
}

VarGUID::VarGUID(Handle<ControlledObject> owner, const VarMessage& msg, int index) : m_GUID(false, false)
{
    EvaluateParamIdx(owner, msg, index);
}

void VarHandle::Serialize(Archive& ar)
{
    // A read handle is bound when the chunk ends, into an empty slot.
    if (ar.IsLoading())
        m_hBT = Handle<BaseTarget>();
    m_hBT.Serialize(ar);
}

void VarHandle::LogDesc(OutputStream& os) const
{
    LogClass(os) << (m_hBT.IsValid() ? "true" : "false");
}

void VarHandle::Assign(Var& source, const Handle<ControlledObject>& self, const Handle<ControlledObject>& other)
{
    // source is taken by non-const reference because a VarGUID source has its cache rewritten
    // here; any other kind leaves m_hBT unchanged.
    if (IsSameKind(source))
        m_hBT = static_cast<const VarHandle&>(source).m_hBT;
    else if (VarGUID* g = source.As<VarGUID>())
    {
        // The lookup uses self when it is valid, otherwise other, as the context whose scene is
        // searched.
        g->SetImplicit(self.IsValid() ? self : other);
        m_hBT = g->m_hBT;
    }
}

void VarGUID::Serialize(Archive& ar)
{
    m_GUID.Serialize(ar);
}

void VarGUID::LogDesc(OutputStream& os) const
{
    LogClass(os) << m_GUID;
}

void VarGUID::Assign(Var& source, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    if (IsSameKind(source))
    {
        const VarGUID& g = static_cast<const VarGUID&>(source);
        m_GUID = g.m_GUID;
        m_hBT = g.m_hBT;
    }
    else if (const VarHandle* h = source.As<VarHandle>())
    {
        m_hBT = h->m_hBT;
        // An empty handle gives the null GUID; otherwise the GUID is read from the target.
        m_GUID = m_hBT.IsValid() ? m_hBT->m_GUID : VEK_GUID::Null;
    }
}

void VarGUID::SetImplicit(Handle<BaseTarget> context)
{
    Handle<ControlledObject> object;
    object = context;
    if (m_GUID.IsNull() || object.IsNull())
        return;
    const SceneLookup& scenes = SceneLookup::Get();
    const Handle<ControlledObject> scene = scenes.FindScene(*object);
    if (scene.IsNull())
        return;
    if (scene->m_GUID == m_GUID)
        m_hBT = scene;
    else if (!CacheIsIn(scene))
        m_hBT = scenes.FindObject(*scene, m_GUID);
}

// True when the cache holds an object placed in the scene.
bool VarGUID::CacheIsIn(const Handle<ControlledObject>& scene) const
{
    Handle<ControlledObject> cached;
    cached = m_hBT;
    const SceneLookup& scenes = SceneLookup::Get();
    return cached.IsValid() && scenes.IsPlaced(*cached) && scenes.FindScene(*cached) == scene;
}
