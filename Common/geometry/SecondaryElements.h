#pragma once
// The particles and meshes of secondary physics (cloth, hair, chains): what the shared, read-only
// SecondaryData of a geometry model holds beside its springs, connectors and collision shapes.
// Particles move in world space; their rest positions lie in the space of one matrix of the
// owner's matrix stack. A mesh is a block of particles with the mass, damping and force factors
// they share and the level table of their constraint relaxation.

#include "Common/base/Flags.h"
#include "Common/math/Vector.h"
#include "Common/object/Name.h"
#include "Common/resource/Resource.h"

class Archive;
class SecondaryData;

// Moves bytes the block keeps for fields nobody reads: read and dropped, written as zeros.
void SecondaryPad(Archive& ar, u32 nBytes);
// Renames an element reference for the editing tools' removal operations: from becomes to, and
// with bSwap to becomes from.
template <class T>
void RenameSecondaryIndex(T& index, T from, T to, bool bSwap)
{
    if (index == from)
        index = to;
    else if (bSwap && index == to)
        index = from;
}

// A new element of the kind-th class of a family, or null past them.
template <class Base, class... Classes>
Base* NewSecondaryElement(u8 kind)
{
    Base* p = nullptr;
    u8 i = 0;
    ((p = i++ == kind ? static_cast<Base*>(new Classes) : p), ...);
    return p;
}

// Refuses the block being read: reports text, fails the archive and returns false.
bool SecondaryRefuse(Archive& ar, const char* text);
// Moves the flag byte that begins an element's record. The kind byte before the record made the
// element with that kind in its flags; a record whose own kind bits (kindMask) name another kind
// is refused with text, since the element's class and its flags would disagree.
bool SerializeSecondaryKindFlags(Archive& ar, Flags8& flags, u8 kindMask, const char* text);

// One simulated point. The flag byte is stored with it; bit 7 is the editor's and cleared on reading.
class SecondaryParticle : public Flags8
{
public:
    enum : u8
    {
        PARTICLE_COLLIDE = 0x04,   // collision shapes act on it
        PARTICLE_CONNECTED = 0x08, // bound to the connector m_iConnector
        PARTICLE_FIXED = 0x10,     // not integrated and not moved by constraints
        PARTICLE_EDITOR = 0x80,
    };
    static constexpr u16 PARTICLE_INVALID_INDEX = 0xFFFF;

    SecondaryParticle();
    virtual ~SecondaryParticle() = default;

    void Serialize(Archive& ar);
    // Removes this particle (index iSelf) from data with everything that holds it: its connectors,
    // springs and the collision shapes standing on it, each hole filled by the last element.
    void Destroy(SecondaryData& data, u16 iSelf);
    bool IsFixed() const { return TestFlags(PARTICLE_FIXED) != 0; }

    Vector3 m_vRest;          // rest position in the space of matrix m_iMatrix
    u8 m_iConnector;          // with PARTICLE_CONNECTED: the first connector of its chain
    u8 m_iMatrix;             // index into the owner's matrix stack
    u8 m_iIgnoreCollision;    // bit k: collision shape k leaves it alone
    u8 m_iMesh;               // the mesh giving its mass, damping and force factors
    u8 m_iLevel;              // relaxation level (lower levels settle first)
    f32 m_fWidth;             // line width at this particle for facing-line meshes
};

// A block of particles simulated alike. The flag word is stored with it.
class SecondaryMesh : public Flags16, public Name
{
public:
    enum : u16
    {
        MESH_DIMENSION = 0x0003,   // an interpolated vertex uses dimension + 2 particles
        MESH_MODE = 0x0030,
        MESH_INTERPOLATED = 0x0000, // vertices interpolated between particles
        MESH_LINE = 0x0010,         // drawn as a camera-facing line through its particles
        MESH_DIRECT = 0x0020,       // each vertex is one particle
        MESH_NONE = 0x0030,         // its vertices are not written
        MESH_NORMALS = 0x0800,      // a particle grid whose normals the controller computes
    };

    SecondaryMesh();
    ~SecondaryMesh();
    SecondaryMesh(const SecondaryMesh&) = delete;
    SecondaryMesh& operator=(const SecondaryMesh&) = delete;

    // The mesh record; false when it is refused (reported, the archive failed).
    bool Serialize(Archive& ar);
    // Removes the mesh's particles from its data (their order otherwise kept) and frees the level table.
    void Destroy();

    int GetDimension() const { return TestFlags(MESH_DIMENSION); }
    u16 GetMode() const { return TestFlags(MESH_MODE); }
    // A counted copy of the line material.
    ResourceHandle GetMat() const { return m_hMaterial; }
    // The particles of the block: the product of the three extents.
    u32 ParticleCount() const { return u32(m_nExtent[0]) * m_nExtent[1] * m_nExtent[2]; }
    // The springs of level k (1-based): [LevelBegin(k), LevelBegin(k + 1)).
    u16 LevelBegin(int k) const { return m_pLevel[k - 1]; }

    SecondaryData* m_pData = nullptr;
    f32 m_fDamping = 0.1f;        // fraction of the velocity lost per step
    f32 m_fGravityFactor = 1.0f;
    f32 m_fForceFactor = 1.0f;    // scale of the force-field force
    f32 m_fMass = 0.005f;         // each particle's; 0 leaves the particles out of the integration
    ResourceHandle m_hMaterial;   // line meshes' material
    f32 m_fTextureLength = 10.0f; // one texture repetition along a line, before the owner's scale
    u16 m_iFirstParticle = 0;
    u16 m_nExtent[3] = {0, 0, 0}; // a grid's columns and rows are the first two
    u16 m_nLevelCount = 0;
    u16* m_pLevel = nullptr;      // m_nLevelCount + 1 spring indices

private:
    static constexpr int kOldMaterialName = 260;
    bool SerializeMaterial(Archive& ar);
};
