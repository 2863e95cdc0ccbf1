#pragma once
// Volume-box morphs: key-framed paths that move selected points of a volume-box group on the
// scene's clock, each point along a Catmull-Rom curve through its keys with an ease curve per key
// interval. The morphs of a scene live in its plug-in VolumeBoxMorphList (slot 4), which stores
// them with the level, creates them when the level is read and advances them every micro-step.
// The group of the first affected box takes the points' positions; the boxes take the end actions.

#include "Common/base/Flags.h"
#include "Common/base/HeapObject.h"
#include "Common/base/Types.h"
#include "Common/math/Vector.h"
#include "Common/object/Handle.h"
#include "Common/scene/SceneExtra.h"
#include "Common/scene/VolumeBox.h"

class Archive;
class Scene;
class VolumeBoxGroup;
class VolumeBoxMorphList;
class WaterPlane;

// One key of one point: position and time in seconds from the morph's start.
struct MorphPointInfo
{
    Vector3 m_vPos;
    f32 m_fTime;
};

// One water plane that follows a morph's points. The water keeps the list (WaterMorphHooks): it
// runs the planes' passes after each step and frees the entries when the morph ends.
struct MorphWaterPlane : HeapObject
{
    enum : u32
    {
        MORPH_PRIMARY = 0x1, // the morph moves the plane's own points; the others follow a neighbour
    };

    u32 m_dwFlags;
    MorphWaterPlane* m_pNext;
    WaterPlane* m_pPlane;
};

class VolumeBoxMorph : public HeapObject
{
public:
    enum : u32
    {
        Running = 0x1,
        FlagBoxesOnEnd = 0x4,   // on end, set bit 0 of every affected box's flags
        RemoveOnEnd = 0x8,      // on end, remove (and delete) the morph
        DestroyBoxesOnEnd = 0x10,
    };

    // One morphed point: its keys (ascending time) and its index in the group.
    struct Point
    {
        MorphPointInfo* m_pKeys;
        s32 m_nIndex;
    };

    // An empty morph (flags and start time 0) appended to the scene's morph list.
    explicit VolumeBoxMorph(Handle<Scene> hScene);
    virtual ~VolumeBoxMorph();
    VolumeBoxMorph(const VolumeBoxMorph&) = delete;
    VolumeBoxMorph& operator=(const VolumeBoxMorph&) = delete;

    // One step on the scene's clock (dt is not used): the points inside a key interval move in
    // the group, which then places its points, rebuilds its boxes' trees and validates; the water
    // follows. Ends the morph when no point lies inside a key interval. The morph may delete itself.
    virtual void Animate(Handle<Scene> hScene, float dt);
    // Stops the morph and tells the water; then, as its flags ask, flags its boxes, destroys them
    // and leaves the scene's list, which deletes it.
    void EndMorph(Handle<Scene> hScene);
    // The group of the first affected box; null without boxes.
    Handle<VolumeBoxGroup> GetGroup() const;

    // The record (without archive flag 0x4). False when the keys cannot be used and the caller
    // must drop the morph: its points carry differing key counts (read through and reported) or
    // the archive failed before the keys were whole.
    bool Serialize(Archive& ar);

    // Where point p lies at time t from the morph's start; false when t is outside its intervals.
    bool PointAt(int p, f32 t, Vector3& out) const;

    Flags m_Flags;
    f32* m_pEase;              // per key: ease-out of the interval ending there, ease-in of the one starting there
    u32 m_nKeys;               // K, the keys of every point
    Handle<VolumeBox>* m_ahBoxes; // the affected boxes
    u32 m_nBoxes;
    Point* m_pPoints;
    u32 m_nPoints;
    f32 m_fStartTime;          // scene time at which key time 0 falls
    MorphWaterPlane* m_pWaterPlanes; // owned; the water's list of the planes that follow the morph

private:
    void FreeData();
    bool SerializeKeys(Archive& ar);
    void SerializeBoxes(Archive& ar);
};

// The scene's morphs (plug-in slot 4), in insertion order.
class VolumeBoxMorphList : public SceneExtra
{
public:
    static constexpr int kSlot = 4;

    explicit VolumeBoxMorphList(Handle<Scene> hScene);
    // Removes (and deletes) every morph.
    ~VolumeBoxMorphList() override;

    // Nothing before version 22; the morph count, then the morphs' records (empty with archive
    // flag 0x4, whose count is 0). A morph whose record is refused is dropped.
    void Serialize(Archive& ar) override;
    // Every morph's step in list order; a morph may remove itself.
    void Animate(float dt) override;

    // Appends at the tail unless the morph is already listed.
    void Insert(VolumeBoxMorph* pMorph);
    // Unlinks the morph and deletes it; a morph not in the list is left alone.
    void Remove(VolumeBoxMorph* pMorph);
    int Count() const;
    VolumeBoxMorph* First() const { return m_pHead ? m_pHead->m_pMorph : nullptr; }

private:
    struct Item
    {
        VolumeBoxMorph* m_pMorph;
        Item* m_pNext;
    };
    Item* m_pHead;
};

// The morph list of a scene (its slot 4), or null.
VolumeBoxMorphList* CurVBoxMorphs(Handle<Scene> hScene);
