#include "Common/scene/VolumeBoxMorph.h"

#include <new>

#include "Common/anim/Anim_Track.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/object/Name.h"
#include "Common/scene/Scene.h"
#include "Common/scene/VolumeBoxGroup.h"
#include "Common/scene/WaterMorphHooks.h"

static_assert(sizeof(MorphPointInfo) == 4 * sizeof(f32));

namespace
{
// The plug-in's record begins with this version.
constexpr u16 kMorphVersion = 22;
// Morph records carry no name from this version on.
constexpr u16 kNoNameVersion = 142;
// The least a morph record stores: flags and the point, key and box counts.
constexpr u32 kLeastMorphBytes = 4 * sizeof(u32);

template <class T>
T* NewArray(u32 count)
{
    return count ? static_cast<T*>(S_Mem::Alloc((unsigned long)count * sizeof(T), true)) : nullptr;
}

// Reading: a count of at least minBytes stored bytes each and an array of perCount elements for
// each. False (the archive failed) when either cannot be had.
template <class T>
bool ReadArray(Archive& ar, u32& count, T*& p, u32 minBytes, u32 perCount = 1)
{
    ar.Serialize(count);
    p = ar.CheckCount(count, minBytes) ? NewArray<T>(count * perCount) : nullptr;
    if (count && !p && !ar.IsFailed())
    {
        ErrorDialog("Out of memory for a volume-box morph", __FILE__, __LINE__);
        ar.Fail();
    }
    if (!p)
        count = 0;
    return !ar.IsFailed();
}
}

// ---- VolumeBoxMorph ----

VolumeBoxMorph::VolumeBoxMorph(Handle<Scene> hScene)
    : m_Flags(0), m_pEase(nullptr), m_nKeys(0), m_ahBoxes(nullptr), m_nBoxes(0), m_pPoints(nullptr), m_nPoints(0),
      m_fStartTime(0.0f), m_pWaterPlanes(nullptr)
{
    if (VolumeBoxMorphList* list = CurVBoxMorphs(hScene))
        list->Insert(this);
}

// Entries left by a morph that never ended go with it; their planes are not told.
VolumeBoxMorph::~VolumeBoxMorph()
{
    FreeData();
    while (MorphWaterPlane* entry = m_pWaterPlanes)
    {
        m_pWaterPlanes = entry->m_pNext;
        delete entry;
    }
}

void VolumeBoxMorph::FreeData()
{
    for (u32 i = 0; m_pPoints && i < m_nPoints; ++i)
        S_Mem::Free(m_pPoints[i].m_pKeys);
    S_Mem::Free(m_pPoints);
    m_pPoints = nullptr;
    m_nPoints = 0;
    S_Mem::Free(m_pEase);
    m_pEase = nullptr;
    m_nKeys = 0;
    for (u32 i = 0; i < m_nBoxes; ++i)
        m_ahBoxes[i].~Handle();
    S_Mem::Free(m_ahBoxes);
    m_ahBoxes = nullptr;
    m_nBoxes = 0;
}

bool VolumeBoxMorph::PointAt(int p, f32 t, Vector3& out) const
{
    const MorphPointInfo* keys = m_pPoints[p].m_pKeys;
    const int k = int(m_nKeys);
    for (int s = 0; s + 1 < k; ++s)
    {
        if (!(keys[s].m_fTime <= t && t < keys[s + 1].m_fTime))
            continue;
        const f32 u = EaseTime((t - keys[s].m_fTime) / (keys[s + 1].m_fTime - keys[s].m_fTime), m_pEase[2 * s + 1],
                               m_pEase[2 * (s + 1)]);
        const Vector3& p0 = keys[s > 0 ? s - 1 : s].m_vPos;
        const Vector3& p3 = keys[s + 2 < k ? s + 2 : s + 1].m_vPos;
        out.CatmullRom(p0, keys[s].m_vPos, keys[s + 1].m_vPos, p3, u);
        return true;
    }
    return false;
}

Handle<VolumeBoxGroup> VolumeBoxMorph::GetGroup() const
{
    return m_nBoxes && m_ahBoxes[0].IsValid() ? m_ahBoxes[0]->VBGroup() : Handle<VolumeBoxGroup>();
}

void VolumeBoxMorph::Animate(Handle<Scene> hScene, float)
{
    if (!m_Flags.TestFlags(Running))
        return;
    const f32 t = hScene->m_fTotalTime - m_fStartTime;
    // A group that has gone takes nothing; a point index outside the group moves nothing.
    Handle<VolumeBoxGroup> group = GetGroup();
    if (group.IsValid() && group->BeingDestroyed())
        group.SetHandle(nullptr);
    bool playing = false;
    for (u32 p = 0; p < m_nPoints; ++p)
    {
        Vector3 position;
        if (!PointAt(int(p), t, position))
            continue;
        playing = true;
        if (group.IsValid())
            group->SetPointPosition(m_pPoints[p].m_nIndex, position);
    }
    if (group.IsValid())
    {
        group->CalculateTransformedPoints(true);
        group->Validate();
    }
    WaterMorphHooks::Morph(this);
    if (!playing)
        EndMorph(hScene);
}

void VolumeBoxMorph::EndMorph(Handle<Scene> hScene)
{
    m_Flags.ClearFlags(Running);
    WaterMorphHooks::EndMorph(this);
    for (u32 i = 0; i < m_nBoxes; ++i)
    {
        Handle<VolumeBox>& box = m_ahBoxes[i];
        if (m_Flags.TestFlags(FlagBoxesOnEnd) && box.Validate())
            box->m_Flags.SetFlags(VolumeBox::MORPH_ENDED);
        if (m_Flags.TestFlags(DestroyBoxesOnEnd) && box.Validate())
            box->Destroy();
    }
    if (!m_Flags.TestFlags(RemoveOnEnd))
        return;
    if (VolumeBoxMorphList* list = CurVBoxMorphs(hScene))
        list->Remove(this); // deletes this morph
}

bool VolumeBoxMorph::Serialize(Archive& ar)
{
    if (ar.IsLoading())
        FreeData();
    // Records before version 142 begin with a 40-byte name, read and dropped; it is never
    // written.
    if (ar.IsLoading() && ar.Version() < kNoNameVersion)
        Name().Serialize(ar);
    m_Flags.Serialize(ar);
    if (SerializeKeys(ar))
    {
        // Whatever becomes of the boxes, the keys are whole: the morph can be kept.
        SerializeBoxes(ar);
        return true;
    }
    if (!ar.IsFailed())
    {
        // The boxes are passed over: a morph that is dropped must leave no handle waiting.
        ErrorDialog("Volume-box morph whose points differ in key count dropped", __FILE__, __LINE__);
        u32 boxes = 0;
        ar.Serialize(boxes);
        if (ar.CheckCount(boxes, sizeof(u32)))
            for (u32 i = 0; i < boxes; ++i)
                ar.SkipHandle();
    }
    return false;
}

bool VolumeBoxMorph::SerializeKeys(Archive& ar)
{
    if (ar.IsLoading())
    {
        if (!ReadArray(ar, m_nPoints, m_pPoints, sizeof(s32) + sizeof(u32)))
            return false;
    }
    else
        ar.Serialize(m_nPoints);
    for (u32 p = 0; p < m_nPoints; ++p)
        ar.Serialize(m_pPoints[p].m_nIndex);
    if (ar.IsLoading())
    {
        if (!ReadArray(ar, m_nKeys, m_pEase, 2 * sizeof(f32), 2))
            return false;
    }
    else
        ar.Serialize(m_nKeys);
    ar.Serialize(m_pEase, sizeof(f32), 2 * m_nKeys);
    bool agree = true;
    for (u32 p = 0; p < m_nPoints && !ar.IsFailed(); ++p)
    {
        u32 keys = m_nKeys;
        if (ar.IsLoading() && !ReadArray(ar, keys, m_pPoints[p].m_pKeys, sizeof(MorphPointInfo)))
            return false;
        if (ar.IsWriting())
            ar.Serialize(keys);
        ar.Serialize(m_pPoints[p].m_pKeys, sizeof(f32), 4 * keys);
        agree = agree && keys == m_nKeys;
    }
    return agree && !ar.IsFailed();
}

void VolumeBoxMorph::SerializeBoxes(Archive& ar)
{
    if (ar.IsLoading())
    {
        if (!ReadArray(ar, m_nBoxes, m_ahBoxes, sizeof(u32)))
            return;
        for (u32 i = 0; i < m_nBoxes; ++i)
            new (&m_ahBoxes[i]) Handle<VolumeBox>();
    }
    else
        ar.Serialize(m_nBoxes);
    for (u32 i = 0; i < m_nBoxes; ++i)
        m_ahBoxes[i].Serialize(ar, {"a box of one of its volume-box morphs"});
}

// ---- VolumeBoxMorphList ----

VolumeBoxMorphList::VolumeBoxMorphList(Handle<Scene> hScene) : SceneExtra(hScene), m_pHead(nullptr) {}

VolumeBoxMorphList::~VolumeBoxMorphList()
{
    while (m_pHead)
        Remove(m_pHead->m_pMorph);
}

void VolumeBoxMorphList::Insert(VolumeBoxMorph* pMorph)
{
    Item** link = &m_pHead;
    for (; *link; link = &(*link)->m_pNext)
        if ((*link)->m_pMorph == pMorph)
            return;
    auto* item = static_cast<Item*>(S_Mem::Alloc(sizeof(Item), false));
    if (!item)
        return;
    item->m_pMorph = pMorph;
    item->m_pNext = nullptr;
    *link = item;
}

void VolumeBoxMorphList::Remove(VolumeBoxMorph* pMorph)
{
    for (Item** link = &m_pHead; *link; link = &(*link)->m_pNext)
    {
        Item* item = *link;
        if (item->m_pMorph != pMorph)
            continue;
        *link = item->m_pNext;
        delete pMorph;
        S_Mem::Free(item);
        return;
    }
}

int VolumeBoxMorphList::Count() const
{
    int n = 0;
    for (const Item* item = m_pHead; item; item = item->m_pNext)
        ++n;
    return n;
}

void VolumeBoxMorphList::Animate(float dt)
{
    for (Item* item = m_pHead; item;)
    {
        Item* next = item->m_pNext; // the morph may remove itself
        item->m_pMorph->Animate(m_hScene, dt);
        item = next;
    }
}

void VolumeBoxMorphList::Serialize(Archive& ar)
{
    if (ar.Version() < kMorphVersion)
        return;
    const bool bodies = !ar.m_Flags.TestFlags(Archive::NoSceneExtras);
    u32 count = bodies ? u32(Count()) : 0;
    ar.Serialize(count);
    if (ar.IsLoading())
    {
        // A state record stores no morph: a count there is a bad file, not morphs to make.
        if (!bodies && count != 0)
        {
            ErrorDialog("Volume-box morphs in a state record", __FILE__, __LINE__);
            ar.Fail();
            return;
        }
        if (!ar.CheckCount(count, kLeastMorphBytes))
            return;
        for (u32 i = 0; i < count; ++i)
            if (VolumeBoxMorph* morph = new VolumeBoxMorph(m_hScene))
                Insert(morph);
    }
    if (!bodies)
        return;
    for (Item* item = m_pHead; item && !ar.IsFailed();)
    {
        Item* next = item->m_pNext;
        // A morph whose keys are refused or cut short is dropped: its arrays may not agree.
        if (!item->m_pMorph->Serialize(ar) && ar.IsLoading())
            Remove(item->m_pMorph);
        item = next;
    }
}

VolumeBoxMorphList* CurVBoxMorphs(Handle<Scene> hScene)
{
    if (hScene.IsNull() || !hScene->m_pExtras)
        return nullptr;
    return dynamic_cast<VolumeBoxMorphList*>(hScene->m_pExtras[VolumeBoxMorphList::kSlot]);
}
