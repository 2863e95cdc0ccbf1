#pragma once
// WaterGeometry: the shared store of a scene's water points, owned by the scene's water set.
// Every point of every plane of every water box of the scene is registered here, densely packed:
// the store simulates them all once per frame, projects them all once per drawn frame into the
// renderer's projection buffer (a point's store index is its entry there), and holds the face
// array and texture records that a plane fills while it is drawn.
//
// The store never holds more points than the projection buffer has entries; refinement that
// would need more is refused (reported once) and the surfaces keep what they have.

#include "Common/base/Types.h"
#include "Common/render/Transformer.h"

class WaterPoint;

// A point's texture record for one drawn plane: u and v of layer 0, then for layers 1 to 3 the
// blend factor followed by u and v. Layer l's coordinates start at float 3l, its blend (l >= 1)
// is float 3l - 1.
struct WaterTexBlend
{
    static constexpr int kLayers = 4;
    static constexpr int kFloats = 11;
    f32 m_af[kFloats];
};

class WaterGeometry
{
public:
    static constexpr u16 iPointAllocBlock = 10;
    static constexpr u16 iFaceAllocBlock = 10;
    static constexpr u32 kMaxPoints = u32(Transformer::kProjBuffSize);

    WaterGeometry();
    // Every point and plane must have left ("!m_nPoint", "!m_nPlane").
    ~WaterGeometry();
    WaterGeometry(const WaterGeometry&) = delete;
    WaterGeometry& operator=(const WaterGeometry&) = delete;

    // Registers a point in the last slot (its index). The arrays grow in blocks; the texture
    // records are made anew at the new size (they are refilled on every draw). False, and the
    // point left without an index, when the store is full or memory runs out.
    bool AddPoint(WaterPoint* pPoint);
    // The last point takes the removed point's slot and index.
    void RemovePoint(WaterPoint* pPoint);
    // True when n more points fit; the first refusal is reported.
    bool HasRoom(u32 n);

    // A plane starts using the store; the first one gives the arrays two blocks of room.
    void AddPlane();
    // A plane has gone; after the last one the arrays are freed.
    void CleanupShared();
    // Makes room for n faces in the face array (its contents are dropped).
    bool ReserveFaces(u32 n);

    // Every point's fade step and heights at the scene time.
    void Simulate(f32 time);
    // Every point's simulated position projected with the renderer's model-to-screen matrix into
    // its entry of the projection buffer; marks the environment coordinates dirty and clears the
    // render stamps.
    void PreRenderPass();

    WaterPoint** m_pPoint;  // registered points, densely packed
    u16* m_pFace;           // three point indices per face of the plane being drawn
    WaterTexBlend* m_pTex;  // texture records of the plane being drawn, by local index
    u16 m_nPoint;
    u16 m_nPlane;           // planes using the store
    u16 m_zPoint;           // point capacity
    // Faces are counted in 32 bits: a finely split plane can need more than 65535.
    u32 m_nFace;            // faces written by the plane being drawn
    u32 m_zFace;            // face capacity

private:
    bool GrowPoints(u32 capacity);
    bool m_bFullReported;
};
