#pragma once
// SecondaryData: the shared, read-only description of the secondary physics of one geometry
// model (strips, chains and sheets of particles hanging from bones, pulled by springs, pushed by
// collision shapes, bound by connectors), with the map from model vertices to the meshes that
// produce them and the byte stream from which simulated vertices are rebuilt. Made and read by
// its model, which owns it; every SecondaryController simulating an instance of the model uses it.
// The elements refer to one another by index: particles by u16, everything else by u8.

#include "Common/base/Flags.h"
#include "Common/geometry/SecondaryCollision.h"
#include "Common/geometry/SecondaryConnectors.h"
#include "Common/geometry/SecondaryElements.h"
#include "Common/geometry/SecondarySprings.h"

class Archive;
class GeometryModel;

class SecondaryData : public Flags8
{
public:
    enum : u8
    {
        SECONDARY_SCHEME = 0x03, // integration scheme: 0, explicit Euler with one state, is the only one
        SECONDARY_MESH = 0x10,   // the data belongs to a geometry model
    };
    static constexpr u8 kVersion = 22;                // the block version written
    static constexpr u16 MAX_SECONDARY_PARTICLES = 1000; // a state holds fewer
    static constexpr int kMaxMatrices = 64;          // the owner's matrix stack (its bones)
    static constexpr u8 VERT_NO_MESH = 0xFF;         // a vertex the simulation leaves to the model

    SecondaryData();
    ~SecondaryData();
    SecondaryData(const SecondaryData&) = delete;
    SecondaryData& operator=(const SecondaryData&) = delete;

    // Empties the data for the model's block: SECONDARY_MESH, the model, a vertex map of
    // nVertCount bytes leaving every vertex to the model, the default iterations and follow values.
    void Create(GeometryModel* pModel, int nVertCount);
    // The block inside the model's record. It is only read in the game (asked to write, it reports
    // so and writes version 22). Reading refuses data that could not be simulated safely (undefined
    // kinds, indices outside their arrays, 1000 particles or more, a map larger than the model, a
    // stream entry past the stream or naming no particle): reported, the archive failed, false.
    bool Serialize(Archive& ar, u16* pUnused = nullptr);
    // Deletes every element, leaving the vertex map and stream.
    void Cleanup();
    // A controller can bind the data: it is a model's and names the one integration scheme.
    bool Bindable() const { return TestFlags(SECONDARY_MESH) && !TestFlags(SECONDARY_SCHEME); }
    // Bytes held, for the resource budget; bDeep adds the elements, map and stream.
    u32 GetSizeof(bool bDeep) const;

    // Passed on during a controller step to the connectors, then the collision shapes.
    void NotifySimStart();
    void NotifyMicroStart(float t);
    // Also places every particle at its rest position first and every connected particle at its
    // connector's reset position after.
    void NotifyReset();

    // The editing tools' removal operations: element from moves into slot to (or the two swap)
    // and every reference to it is renamed.
    void ResequenceParticle(u16 from, u16 to, bool bSwap);
    void ResequenceConnector(u8 from, u8 to, bool bSwap);
    void ResequenceCollision(u8 from, u8 to, bool bSwap);
    // Deletes particle i with everything that holds it; the particles after it move down one slot.
    void RemoveParticle(u16 i);
    // Deletes element i, moving the last one into its slot.
    void RemoveConnector(u8 i);
    void RemoveSpring(u16 i);
    void RemoveCollision(u8 i);

    SecondaryParticle* GetParticle(u16 i) const { return m_pParticle[i]; }
    SecondarySpring* GetSpring(u16 i) const { return m_pSpring[i]; }
    SecondarySpringType* GetSpringType(u8 i) const { return m_pSpringType[i]; }
    SecondaryCollision* GetCollision(u8 i) const { return m_pCollision[i]; }
    SecondaryConnector* GetConnector(u8 i) const { return m_pConnector[i]; }
    SecondaryMesh* GetMesh(u8 i) const { return m_pMesh[i]; }
    // The slot of a mesh of this data, or -1.
    int IndexOfMesh(const SecondaryMesh* pMesh) const;
    // The mesh producing model vertex i, or VERT_NO_MESH.
    u8 GetVertMesh(int i) const { return m_pVertMesh[i]; }

    GeometryModel* m_pGeometryModel;
    u16 m_nParticleCount;
    u16 m_nSpringCount;
    u8 m_nSpringTypeCount;
    u8 m_nCollisionCount;
    u16 m_nVertCount;
    u16 m_nGenerateSize;
    u8 m_nConnectorCount;
    u8 m_nMeshCount;
    SecondaryParticle** m_pParticle;
    SecondarySpring** m_pSpring;
    SecondarySpringType** m_pSpringType;
    SecondaryCollision** m_pCollision;
    u8* m_pGenerate;   // the generation stream
    u8* m_pVertMesh;   // per model vertex the mesh producing it, or VERT_NO_MESH
    SecondaryConnector** m_pConnector;
    SecondaryMesh** m_pMesh;
    u8 m_nIterations;        // most relaxation passes per constraint level
    f32 m_fMaxFollowSpeed;   // owner speed up to which free particles lag freely
    f32 m_fFollowFraction;   // share of the owner's displacement always carried over

    // The version of the block being read; every element reader consults it.
    static u8 sm_iVersion;

private:
    void Reset();
    void FreeMapAndStream();
    bool SerializeHeader(Archive& ar);
    bool SerializeElements(Archive& ar);
    bool SerializeSpringTypes(Archive& ar);
    bool SerializeSprings(Archive& ar);
    bool SerializeCollisions(Archive& ar);
    bool SerializeConnectors(Archive& ar);
    bool SerializeMeshes(Archive& ar);
    bool SerializeVertices(Archive& ar);
    void FixOldAnchors();
    // What makes the data read unusable, or null.
    const char* FindFault() const;
    const char* FindParticleFault() const;
    const char* FindSpringFault() const;
    const char* FindMeshFault() const;
    bool ChainsEnd() const;
    bool StreamValid() const;
};
