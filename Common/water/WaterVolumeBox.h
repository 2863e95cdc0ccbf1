#pragma once
// WaterVolumeBox (object class 1018): one body of water, a volume box each of whose six faces may
// carry a water surface. The box holds everything stored about the water: which faces are water,
// how each is drawn (material layers, per-corner texture coordinates, blend factors and colours),
// how far the surface may move, a point inside the water, the neighbouring water boxes whose
// surfaces join its own and the effects that move it. What happens at run time belongs to its
// WaterController, which the box makes when it is made and to which drawing, ray queries and
// joining a scene go.

#include "Common/base/Flags.h"
#include "Common/base/HeapObject.h"
#include "Common/object/Handle.h"
#include "Common/render/MaterialState.h"
#include "Common/scene/VolumeBox.h"
#include "Common/water/WaterGeometry.h"

class WaterController;
class WaterEffect;

// How one water face is drawn, in plane corner order.
struct WaterFaceInfo : public HeapObject
{
    static constexpr int kCorners = 4;

    WaterFaceInfo();

    MaterialState m_MatState;            // render state and collision material of the surface
    WaterTexBlend m_aCorner[kCorners];   // texture coordinates and blends of each layer
    Vector4 m_aColor[kCorners];
    Handle<VolumeBox> m_hLinkedBox;      // destroyed with the water box; nothing else reads it
};

class WaterVolumeBox : public VolumeBox
{
    VEK_DECLARE_CLASS(WaterVolumeBox)

public:
    // The water flags (m_WaterFlags).
    enum : u8
    {
        WATERBOX_PLANE4 = 0x10, // faces are four triangles around a centre point, otherwise two
        WATERBOX_NO_LOD = 0x20, // surfaces are never split by their own screen-size test
        WATERBOX_LIT = 0x40,    // surfaces are drawn with the scene's lights
        WATERBOX_DRY = 0x80,    // actors inside count as dry, whatever plain water holds them too
    };
    static constexpr u16 kWrittenVersion = 182;

    // Not hidden, no water faces, lit, amplitude 100; makes its controller and attaches it.
    WaterVolumeBox();
    // Frees what Destroy has not (a box deleted without being destroyed).
    ~WaterVolumeBox() override;

    // The box's record; see the source for its forms. A record that does not hold together
    // (counts beyond the bytes left, a handle of the wrong class) fails the archive, reported.
    void Serialize(Archive& ar) override;
    // Lets go of the neighbours and effects, destroys the linked boxes, frees the face data,
    // then the volume-box steps.
    void Destroy() override;
    // Unless hidden or outside the view, the controller draws the water.
    void Render() override;
    // The volume-box bounds grown by the amplitude on every side.
    AxisAlignedBoundingBox CalculateBounds() override;
    // The controller joins the scene's water set.
    void SceneAdd() override;
    // The controller's ray test of the surfaces.
    bool Collide(RayCollisionContext& ctx) override;
    // Water takes part in no containment query.
    bool Contain(ContainContext&) override { return false; }
    // A water face that its points fold over the inside point (WaterPlane::FaceUnfolded).
    std::string ShapeFault() const override;

    // A point inside the water: the planes turn their normals away from it.
    const Vector3& GetPosition() const { return m_vPosition; }
    // The mean of the eight corners' transformed positions.
    Vector3 GetNodePosition() const;
    // A counted handle to effect i (null out of range or unresolved).
    Handle<WaterEffect> Effect(int i) const;
    int EffectCount() const { return m_nEffect; }
    int AdjacentCount() const { return m_nAdjacent; }
    // The water box i of the neighbours (null out of range or unresolved).
    WaterVolumeBox* Adjacent(int i) const;
    // The box's controller (class 2020), or null.
    WaterController* Controller() const;
    // The controller of neighbour i; null when it has none or is this box.
    WaterController* AdjacentController(int i) const;
    const WaterFaceInfo* FaceInfo(int face) const { return face >= 0 && face < kFaces ? m_apFace[face] : nullptr; }
    bool HasWaterFace(int face) const { return (m_iFaceMask >> face) & 1; }

    Handle<WaterVolumeBox>* m_ahAdjacent; // owned; null when the count is 0
    u16 m_nAdjacent;
    Vector3 m_vPosition;
    Handle<WaterEffect>* m_ahEffect; // owned; null when the count is 0
    u16 m_nEffect;
    u8 m_iFaceMask;        // bit f: face f carries water
    Flags8 m_WaterFlags;   // WATERBOX_ bits
    f32 m_fAmplitude;      // how far the surface may move from rest, either way
    WaterFaceInfo* m_apFace[kFaces]; // owned; null for a face without water

private:
    void SerializeCurrent(Archive& ar);
    void SerializeOld(Archive& ar);
    void SerializeFace(Archive& ar, int face);
    void SerializeOldFaces(Archive& ar);
    void SerializeNeighbours(Archive& ar);
    void SerializeEffects(Archive& ar);
    void SkipObsoleteBlock(Archive& ar);
    void FreeFaces();
    void FreeLists();
};
