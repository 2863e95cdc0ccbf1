#pragma once
// VolumeBox (object class 1008): a hexahedral volume placed in a level. Its eight corners are
// indices into the shared points of its VolumeBoxGroup, so neighbouring boxes of a group share
// corner points and whole faces. A box answers whether a point lies inside it (path search,
// containment callbacks, particle emission), answers ray queries that ask for boxes, and offers
// each of its six faces as a target object (VolumeFace) for water surfaces and effects.
//
// Corner numbering: corners 0-7, faces 0-5. anFacePoint gives each face's four corners, then the
// corners at the far end of the four edges that leave the face, in the same order; anCornerIdx
// splits a face into two triangles (positions 0-3 of its corner list) along one diagonal or the
// other, as the face's split bit chooses.
//
// Trees, ray tests and bounds all use the group's transformed (posed) point positions, so a
// posed or moved group answers in the world where its bounds are.

#include <string>

#include "Common/base/Flags.h"
#include "Common/object/BaseObject.h"
#include "Common/object/Handle.h"

class BSPTree;
class VolumeBoxGroup;
class VolumeFace;

class VolumeBox : public BaseObject
{
    VEK_DECLARE_CLASS(VolumeBox)

public:
    static constexpr int kCorners = 8;
    static constexpr int kFaces = 6;

    // Box flag bits.
    enum : u32
    {
        MORPH_ENDED = 0x1,  // set by a morph that ends with its flag-boxes action
        FLOAT_VOLUME = 0x2, // read by the path search and the actors' containment tests
    };

    // Per face: its four corners, then the four far corners.
    static const u8 anFacePoint[kFaces][8];
    // The face opposite each face.
    static const u8 anOppFace[kFaces];
    // [split][triangle][vertex]: positions 0-3 in a face's corner list.
    static const u8 anCornerIdx[2][2][3];

    VolumeBox();
    // Lets go of the faces, the group and the tree.
    ~VolumeBox() override;

    // The group handle, the base object record, the flags, the eight corners, then (from version
    // 45) the six face records; reading makes six new faces first, and a face the box lacks is
    // written with default flags.
    void Serialize(Archive& ar) override;
    // Joins the group's box list. A box without a live group, or whose corners are not points of
    // its group, destroys itself.
    void Fixup(Archive& ar) override;
    // Destroys the faces, tells the group to validate and deletes the tree. The group keeps the
    // box's list entry.
    void Destroy() override;
    void NotifyWarp(bool) override {}
    // The box around the eight corners' transformed positions.
    AxisAlignedBoundingBox CalculateBounds() override;
    // Ray test of the faces; only queries with QUERY_BOXES reach it (see Collide in the source).
    bool Collide(RayCollisionContext& ctx) override;
    // Boxes never add faces to containment queries.
    bool Contain(ContainContext&) override { return false; }
    // Replaces the six faces by new ones, each knowing this box and its number.
    virtual void CreateNewFaces();
    // What makes the box, as its group's points now stand, one that its own code cannot work
    // with, worded to follow "could not be used: "; empty when it can (a plain box takes any).
    virtual std::string ShapeFault() const { return std::string(); }

    // Query flags of ray tests that concern boxes.
    enum : u32
    {
        QUERY_TWO_SIDED = 0x800,    // faces are hit from both sides
        QUERY_SKIP_SHARED = 0x1000, // faces shared with another box of the group are passed
        QUERY_BOXES = 0x2000,       // boxes are hit only by queries that ask for them
    };

    Handle<VolumeBoxGroup> VBGroup() const;
    // Entry i of the face's row of anFacePoint; -1 (reported) for a face above 5 or i above 7.
    static int GetFacePoint(u8 face, u8 i);
    // The group point index of each of the face's four corners (-1 for a bad face).
    void GetFaceCorners(u8 face, int out[4]) const;
    // The transformed positions of one of the face's two triangles, split as its face chooses.
    void GetTri(int face, int tri, Vector3& a, Vector3& b, Vector3& c) const;
    // Rebuilds the point-classification tree from the twelve face triangles.
    void BuildBSP();
    // True when p lies in the bounds and the tree puts it strictly inside.
    bool Inside(const Vector3& p) const;
    // The index (among the group's boxes) of another box with a face of the same four points as
    // the four corner numbers given; -1 when none.
    int FindMatch(const int corners[4]) const;
    // True when every corner is a point of the group.
    bool CornersInGroup() const;

    Flags m_Flags;
    Handle<VolumeBoxGroup> m_hGroup;
    Handle<VolumeFace> m_ahFaces[kFaces];
    s32 m_anCorner[kCorners]; // group point index of each corner
    BSPTree* m_pBSP;          // owned

private:
    // The transformed position of corner k.
    const Vector3& CornerPosition(int k) const;
    // The split of a face: 1 when its face object asks for the other diagonal.
    int FaceSplit(int face) const;
    // The ray test of one face's two triangles; true on a hit.
    bool CollideFace(RayCollisionContext& ctx, int face, bool twoSided);
    void DestroyFaces();
};
