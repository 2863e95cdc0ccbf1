#include "Common/water/WaterVolumeBox.h"

#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveSkip.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/SceneBase.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/VolumeBoxGroup.h"
#include "Common/scene/VolumeFace.h"
#include "Common/water/WaterController.h"
#include "Common/water/WaterEffect.h"
#include "Common/water/WaterPlane.h"

VEK_DEFINE_CLASS(WaterVolumeBox, VolumeBox, CLASS_WATER_VOLUME_BOX, "WaterVolumeBox")

namespace
{
// Scene versions that change the record.
constexpr u16 kObsoleteBlockVersion = 14; // below: an obsolete block ends the record
constexpr u16 kDroppedHandleVersion = 12; // below: a stored handle after the flags
constexpr u16 kLateByteVersion = 24;      // from: a byte after the neighbours
constexpr u16 kFaceDataVersion = 25;      // from: the box record and per-face materials
constexpr u16 kCurrentFormVersion = 34;
constexpr u16 kBoxRecordVersion = 63;
constexpr u16 kLinkedBoxVersion = 180;

constexpr u8 kAllFaces = 0x3F;
constexpr u32 kNameField = 260;
constexpr u32 kObsoleteEntryBytes = 44;
// The least a stored handle takes: its class ID (0 for none).
constexpr u32 kLeastHandleBytes = 4;

// Reading: true when the next stored handle is null or of one of the classes; otherwise
// reported, the archive failed and false. Archives before the game format store no class.
bool StoredHandleClassIs(Archive& ar, std::initializer_list<u32> classes)
{
    u32 id = 0;
    if (ar.IsWriting() || ar.Format() < 2)
        return true;
    if (!ar.PeekU32(id))
        return false;
    if (id == 0)
        return true;
    for (const u32 c : classes)
        if (id == c)
            return true;
    ErrorDialog("Water box record holds a handle of the wrong class", __FILE__, __LINE__);
    ar.Fail();
    return false;
}

// A handle array of the stored count: reading makes the array (null handles) for a count the
// bytes left can hold, and fails the archive otherwise; each handle must be of the class given
// and is for the use given.
template <class T>
void SerializeHandleArray(Archive& ar, Handle<T>*& array, u16 count, u32 classID, const HandleUse& use)
{
    if (ar.IsLoading())
    {
        if (!ar.CheckCount(count, kLeastHandleBytes))
            return;
        array = count ? static_cast<Handle<T>*>(S_Mem::Alloc(count * sizeof(Handle<T>), false)) : nullptr;
        if (count && !array)
        {
            ErrorDialog("Out of memory for a water box", __FILE__, __LINE__);
            ar.Fail();
            return;
        }
        for (u16 i = 0; i < count; ++i)
            new (&array[i]) Handle<T>();
    }
    for (u16 i = 0; i < count && !ar.IsFailed(); ++i)
        if (StoredHandleClassIs(ar, {classID}))
            array[i].Serialize(ar, use);
}

template <class T>
void FreeHandleArray(Handle<T>*& array, u16& count)
{
    for (u16 i = 0; array && i < count; ++i)
        array[i].~Handle();
    S_Mem::Free(array);
    array = nullptr;
    count = 0;
}

// The material name of an old face's name field: its text (ended at the field's end whatever
// the file says) without any folder part, so that it can only name a file of the material
// folder. Empty for a name of no file.
const char* MaterialFileName(char (&field)[kNameField])
{
    field[kNameField - 1] = 0;
    const char* name = field;
    for (const char* p = field; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ? "" : name;
}
}

WaterFaceInfo::WaterFaceInfo()
{
    std::memset(m_aCorner, 0, sizeof m_aCorner);
    for (Vector4& colour : m_aColor)
        colour = Vector4::Zero;
}

WaterVolumeBox::WaterVolumeBox()
    : m_ahAdjacent(nullptr), m_nAdjacent(0), m_vPosition(Vector3::Zero), m_ahEffect(nullptr), m_nEffect(0),
      m_iFaceMask(0), m_WaterFlags(WATERBOX_LIT), m_fAmplitude(100.0f), m_apFace{}
{
    m_Flags.m_dwFlags = 0;
    // The controller takes a handle to the box while it is being made: the constructor holds a
    // reference of its own meanwhile, so that no handle can be the last one.
    AddHandleRef();
    const Handle<BaseController> controller = BaseController::Create(CLASS_WATER_CONTROLLER);
    if (controller.IsValid())
        controller->SetOwner(Handle<ControlledObject>(this), controller->GetDefaultPriority());
    m_RefCnt -= 2;
}

WaterVolumeBox::~WaterVolumeBox()
{
    FreeLists();
    FreeFaces();
}

WaterController* WaterVolumeBox::Controller() const
{
    return static_cast<WaterController*>(GetController(CLASS_WATER_CONTROLLER).Ptr());
}

Handle<WaterEffect> WaterVolumeBox::Effect(int i) const
{
    return i >= 0 && i < m_nEffect ? m_ahEffect[i] : Handle<WaterEffect>();
}

WaterVolumeBox* WaterVolumeBox::Adjacent(int i) const
{
    return i >= 0 && i < m_nAdjacent ? m_ahAdjacent[i].Ptr() : nullptr;
}

WaterController* WaterVolumeBox::AdjacentController(int i) const
{
    const WaterVolumeBox* other = Adjacent(i);
    return other && other != this ? other->Controller() : nullptr;
}

Vector3 WaterVolumeBox::GetNodePosition() const
{
    Vector3 sum = Vector3::Zero;
    for (const s32 corner : m_anCorner)
        if (m_hGroup.IsValid() && m_hGroup->m_Points.Valid(corner))
            sum += m_hGroup->TransformedPointPosition(corner);
    return sum * 0.125f;
}

AxisAlignedBoundingBox WaterVolumeBox::CalculateBounds()
{
    AxisAlignedBoundingBox box = VolumeBox::CalculateBounds();
    const Vector3 grow(m_fAmplitude);
    box.m_vecMin -= grow;
    box.m_vecMax += grow;
    return box;
}

void WaterVolumeBox::Render()
{
    if (m_Flags.TestFlags(MORPH_ENDED))
        return;
    WaterController* controller = Controller();
    if (!controller)
    {
        AssertDialog("hWC.IsValid()", __FILE__, __LINE__);
        return;
    }
    const Handle<SceneBase> scene = GetScene();
    unsigned long clipFlags = 0;
    if (scene.IsNull() || scene->Cull_VOP(SceneRootID(), m_Bounds, &clipFlags, true, 63))
        return;
    controller->Render(clipFlags);
}

std::string WaterVolumeBox::ShapeFault() const
{
    const u8 type = m_WaterFlags.TestFlags(WATERBOX_PLANE4) ? WaterPlane::PLANE_4 : WaterPlane::PLANE_2;
    for (int face = 0; face < kFaces; ++face)
        if (HasWaterFace(face) && FaceInfo(face) && !WaterPlane::FaceUnfolded(*this, u8(face), type))
            return "water face " + std::to_string(face) + " of " + IdentityText() + " is folded over its inside point";
    return std::string();
}

void WaterVolumeBox::SceneAdd()
{
    if (WaterController* controller = Controller())
        controller->NewScene();
}

bool WaterVolumeBox::Collide(RayCollisionContext& ctx)
{
    WaterController* controller = Controller();
    if (!controller)
    {
        AssertDialog("hWC.IsValid()", __FILE__, __LINE__);
        return false;
    }
    return controller->Collide(ctx);
}

// ---- The record ----
//
// Current form (scene version 34 on): the volume-box record (from 63), the water flags (u8), the
// inside point (3 x f32), the face mask (u8); for each water face its material state, then per
// corner the colour (4 x f32) and the 11 floats of its texture data, then (from 180) the linked
// box; the amplitude (f32); the neighbour count (u16, stored twice: the second is used) and the
// neighbours; the effect count (u16) and the effects.
//
// Old form (below 34, read only): the volume-box record (from 25), the flags, a dropped handle
// (below 12), the inside point and the face mask; a dropped 260-byte name (below 25) or, for
// every face, a u32 layer count and that many 260-byte material names; a dropped byte; the
// amplitude and the neighbours; a dropped byte (from 24); then the effects, or below 14 an
// obsolete block that ends the record.

void WaterVolumeBox::Serialize(Archive& ar)
{
    if (ar.IsLoading())
    {
        FreeLists();
        FreeFaces();
    }
    if (ar.Version() >= kCurrentFormVersion)
        return SerializeCurrent(ar);
    if (ar.IsWriting())
    {
        // The old form cannot carry a box's faces: a level is written in the current form.
        AssertDialog("rA.IsLoading()", __FILE__, __LINE__);
        ar.Fail();
        return;
    }
    SerializeOld(ar);
}

void WaterVolumeBox::SerializeCurrent(Archive& ar)
{
    if (ar.Version() >= kBoxRecordVersion)
        VolumeBox::Serialize(ar);
    m_WaterFlags.Serialize(ar);
    m_vPosition.Serialize(ar);
    ar.Serialize(m_iFaceMask);
    if (ar.IsLoading() && (m_iFaceMask & ~kAllFaces))
    {
        ErrorDialog("Water box face mask names a face above 5", __FILE__, __LINE__);
        ar.Fail();
    }
    for (int face = 0; face < kFaces && !ar.IsFailed(); ++face)
        if (HasWaterFace(face))
            SerializeFace(ar, face);
    ar.Serialize(m_fAmplitude);
    SerializeNeighbours(ar);
    SerializeEffects(ar);
}

void WaterVolumeBox::SerializeFace(Archive& ar, int face)
{
    if (ar.IsLoading() && !(m_apFace[face] = new WaterFaceInfo))
    {
        ErrorDialog("Out of memory for a water box", __FILE__, __LINE__);
        ar.Fail();
        return;
    }
    WaterFaceInfo* info = m_apFace[face];
    if (!info)
        info = new WaterFaceInfo; // a face written without data stores empty data
    if (!info)
        return ar.Fail();
    info->m_MatState.Serialize(ar, true, nullptr, 0);
    for (int k = 0; k < WaterFaceInfo::kCorners; ++k)
    {
        info->m_aColor[k].Serialize(ar);
        ar.Serialize(info->m_aCorner[k].m_af, sizeof(f32), WaterTexBlend::kFloats);
    }
    if (ar.Version() >= kLinkedBoxVersion && StoredHandleClassIs(ar, {CLASS_VOLUME_BOX, CLASS_WATER_VOLUME_BOX}))
        info->m_hLinkedBox.Serialize(ar, {"the box linked to one of its faces"});
    if (info != m_apFace[face])
        delete info;
}

void WaterVolumeBox::SerializeNeighbours(Archive& ar)
{
    // The count is stored twice; a reader keeps the second.
    u16 count = m_nAdjacent;
    ar.Serialize(count);
    ar.Serialize(count);
    // Neighbours build their shared surfaces together, each from the other's list: a neighbour
    // that names no box leaves the other's list one-sided, which the surfaces cannot work with.
    SerializeHandleArray(ar, m_ahAdjacent, count, CLASS_WATER_VOLUME_BOX, {"one of its neighbours", true});
    if (ar.IsLoading())
        m_nAdjacent = m_ahAdjacent ? count : 0;
}

void WaterVolumeBox::SerializeEffects(Archive& ar)
{
    u16 count = m_nEffect;
    ar.Serialize(count);
    SerializeHandleArray(ar, m_ahEffect, count, u32(CLASS_WATER_EFFECT), {"one of its water effects"});
    if (ar.IsLoading())
        m_nEffect = m_ahEffect ? count : 0;
}

void WaterVolumeBox::SerializeOld(Archive& ar)
{
    const u16 v = ar.Version();
    if (v >= kFaceDataVersion)
        VolumeBox::Serialize(ar);
    m_WaterFlags.Serialize(ar);
    if (v < kDroppedHandleVersion)
        ar.SkipHandle();
    m_vPosition.Serialize(ar);
    ar.Serialize(m_iFaceMask);
    if (v < kFaceDataVersion)
    {
        // Faces of such boxes carry no render data: their surfaces are not built.
        u8 dropped[kNameField];
        ar.Serialize(dropped, 1, kNameField);
    }
    else
        SerializeOldFaces(ar);
    u8 dropped = 0;
    ar.Serialize(dropped);
    ar.Serialize(m_fAmplitude);
    SerializeNeighbours(ar);
    if (v >= kLateByteVersion)
        ar.Serialize(dropped);
    if (v < kObsoleteBlockVersion)
        SkipObsoleteBlock(ar);
    else
        SerializeEffects(ar);
}

// Every face gets data, whatever the mask; up to four of its names become its material layers
// (the rest are read and dropped). Colours and texture data stay zero.
void WaterVolumeBox::SerializeOldFaces(Archive& ar)
{
    for (int face = 0; face < kFaces && !ar.IsFailed(); ++face)
    {
        WaterFaceInfo* info = m_apFace[face] = new WaterFaceInfo;
        u32 layers = 0;
        ar.Serialize(layers);
        if (!info || !ar.CheckCount(layers, kNameField))
            return ar.Fail();
        for (u32 j = 0; j < layers && !ar.IsFailed(); ++j)
        {
            char field[kNameField];
            ar.Serialize(field, 1, kNameField);
            const char* name = MaterialFileName(field);
            if (j < u32(MaterialState::kMaxMaterials) && name[0] && !ar.IsFailed())
                info->m_MatState.SetMaterial(int(j), G_ResourceDirectory.Add(CLASS_MATERIAL, name));
        }
        info->m_MatState.m_nMatCount = u16(layers < u32(MaterialState::kMaxMaterials) ? layers : MaterialState::kMaxMaterials);
    }
}

// u16 n, a u16, n u32, n records of 44 bytes, u16 m, m u16, m u32: all dropped.
void WaterVolumeBox::SkipObsoleteBlock(Archive& ar)
{
    u16 n = 0, word = 0;
    ar.Serialize(n);
    ar.Serialize(word);
    if (!ar.CheckCount(n, sizeof(u32) + kObsoleteEntryBytes))
        return;
    SkipBytes(ar, u32(n) * (sizeof(u32) + kObsoleteEntryBytes));
    u16 m = 0;
    ar.Serialize(m);
    if (ar.CheckCount(m, sizeof(u16) + sizeof(u32)))
        SkipBytes(ar, u32(m) * (sizeof(u16) + sizeof(u32)));
}

// ---- Lifecycle ----

void WaterVolumeBox::FreeLists()
{
    FreeHandleArray(m_ahAdjacent, m_nAdjacent);
    FreeHandleArray(m_ahEffect, m_nEffect);
}

void WaterVolumeBox::FreeFaces()
{
    for (WaterFaceInfo*& info : m_apFace)
    {
        delete info;
        info = nullptr;
    }
}

// The surfaces go first: their points release their effect slots through the effects, which
// the box may hold the last handles of. The face data goes before the linked boxes do, so that
// boxes linked to each other (or to themselves) are each destroyed once.
void WaterVolumeBox::Destroy()
{
    const Handle<ControlledObject> self = KeepAlive();
    if (WaterController* controller = Controller())
        controller->DestroyAllPlanes();
    FreeLists();
    Handle<VolumeBox> linked[kFaces];
    for (int face = 0; face < kFaces; ++face)
        if (m_apFace[face])
            linked[face] = m_apFace[face]->m_hLinkedBox;
    FreeFaces();
    for (Handle<VolumeBox>& box : linked)
        if (box.Validate() && box.Ptr() != this)
            box->Destroy();
    VolumeBox::Destroy();
}
