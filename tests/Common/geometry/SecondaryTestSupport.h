/*
 * Builds secondary-physics blocks as raw bytes for tests. SecondaryBlockBytes keeps each section's
 * records in its own ByteWriter and counts them. Build joins the counted sections behind a header
 * whose fields depend on version and on game versus editor format. Each record writer also
 * branches on version and bGame at the moment it is called, so both must be set before any record
 * is added. Sheet builds one complete block, and ReadSecondaryBlock passes any built block through
 * SecondaryData::Serialize.
 */
#pragma once
// Hand-made secondary-physics blocks: each element record written byte by byte in the stored
// layout of one block version and format, then the block around them.

#include <vector>

#include "Common/geometry/SecondaryData.h"
#include "tests/support/ByteWriter.h"

// A footing record with its kind byte.
inline Bytes FootingParticle(u8 kind, u16 particle)
{
    // Every footing record starts with its kind written twice; a particle footing then adds a
    // 16-bit particle index, 4 bytes in all.
    return ByteWriter().U8(kind).U8(kind).U16(particle).bytes;
}
inline Bytes FootingVert(u16 vert)
{
    return ByteWriter().U8(SecondaryFooting::VERT).U8(SecondaryFooting::VERT).U16(vert).bytes;
}
// A local footing adds a matrix byte and three offset floats: 2 + 1 + 12 = 15 bytes.
inline Bytes FootingLocal(u8 matrix, const Vector3& offset)
{
    return ByteWriter().U8(SecondaryFooting::LOCAL).U8(SecondaryFooting::LOCAL).U8(matrix).F32(offset.x).F32(offset.y).F32(offset.z).bytes;
}
// A world footing carries only its position: 2 + 12 = 14 bytes.
inline Bytes FootingWorld(const Vector3& p)
{
    return ByteWriter().U8(SecondaryFooting::WORLD).U8(SecondaryFooting::WORLD).F32(p.x).F32(p.y).F32(p.z).bytes;
}

struct SecondaryBlockBytes
{
    // These defaults give a version-22 game-format block with the mesh flag; lowering version
    // switches on the older layouts each writer checks.
    u8 version = 22;
    bool bGame = true;
    u8 flags = SecondaryData::SECONDARY_MESH;
    // These counts are written in front of each section by Build, and each record method
    // increments its own.
    u16 nParticles = 0, nSprings = 0;
    u8 nTypes = 0, nCollisions = 0, nConnectors = 0, nMeshes = 0;
    // Each section has its own writer, so records can be added in any order and still land in
    // section order.
    ByteWriter particles, types, springs, collisions, connectors, meshes;
    // vertMap holds one mesh byte per vertex and stream holds the generation entries; enable holds
    // one byte per vertex and is written only in editor format.
    Bytes vertMap, stream, enable;

    bool Editor() const { return !bGame; }

    SecondaryBlockBytes& Particle(u8 pflags, const Vector3& rest, u8 mesh = 0, u8 level = 0, u8 connector = 0,
                                  u8 matrix = 0, u8 ignore = 0, f32 width = 0.0f)
    {
        // The stored order is connector, matrix, ignore, mesh, which differs from the argument
        // order. A version-22 particle takes 1 + 12 + 4 + 4 + 1 = 22 bytes; before version 16 it
        // takes 17.
        particles.U8(pflags).F32(rest.x).F32(rest.y).F32(rest.z).U8(connector).U8(matrix).U8(ignore).U8(mesh);
        if (version >= 16)
            particles.F32(width);
        if (version >= 22)
            particles.U8(level);
        ++nParticles;
        return *this;
    }
    SecondaryBlockBytes& SpringType(u8 kind, f32 stiffness, f32 coefficient = 0.0f)
    {
        types.U8(kind).U8(kind);
        if (version >= 14)
            types.Zeros(40);
        if (Editor())
            types.Zeros((version < 14 ? 80 : 0) + 2);
        types.F32(stiffness);
        // Separating types store no coefficient, so their record is 4 bytes shorter.
        if (kind != SecondarySpringType::SEPARATING)
            types.F32(coefficient);
        if (kind == SecondarySpringType::SPANNING && Editor())
            types.Zeros(4);
        ++nTypes;
        return *this;
    }
    // Two-particle springs (spanning, separating).
    SecondaryBlockBytes& Spring(u8 type, u16 a, u16 b, f32 rest)
    {
        // The type byte is an index into the spring types, as Sheet uses 0 for its separating type
        // and 1 for its converging type. The record is 2 + 2 + 2 + 4 = 10 bytes.
        springs.U8(type).U8(type).U16(a).U16(b).F32(rest);
        ++nSprings;
        return *this;
    }
    SecondaryBlockBytes& ConvergingSpring(u8 type, u16 a)
    {
        // A converging spring names only one particle: 4 bytes.
        springs.U8(type).U8(type).U16(a);
        ++nSprings;
        return *this;
    }
    SecondaryBlockBytes& Collision(u8 kind, f32 strength, f32 radius, f32 margin, const std::vector<Bytes>& footings)
    {
        // The second byte repeats the kind with COLLISION_EXPEL set.
        collisions.U8(kind).U8(u8(kind | SecondaryCollision::COLLISION_EXPEL));
        if (version >= 14)
            collisions.Zeros(40);
        collisions.F32(strength).F32(radius);
        if (version >= 2)
            collisions.F32(margin);
        // Footings are appended raw with no count in front of them.
        for (const Bytes& f : footings)
            collisions.Raw(f);
        // Editor blocks before version 14 close each collision with 80 zero bytes.
        if (Editor() && version < 14)
            collisions.Zeros(80);
        ++nCollisions;
        return *this;
    }
    SecondaryBlockBytes& Anchor(u16 particle, u8 next, const Bytes& footing)
    {
        // An anchor carries a particle, the next-connector byte and one footing record;
        // ForceConnector writes the same fields without the footing.
        connectors.U8(SecondaryConnector::ANCHOR).U8(SecondaryConnector::ANCHOR).U16(particle).U8(next).Raw(footing);
        ++nConnectors;
        return *this;
    }
    SecondaryBlockBytes& ForceConnector(u16 particle, u8 next)
    {
        connectors.U8(SecondaryConnector::FORCE).U8(SecondaryConnector::FORCE).U16(particle).U8(next);
        ++nConnectors;
        return *this;
    }
    SecondaryBlockBytes& Mesh(u16 mflags, u16 first, u16 e0, u16 e1, u16 e2, const std::vector<u16>& levels = {},
                              f32 mass = 0.005f, const char* material = "")
    {
        meshes.U16(mflags);
        if (version >= 14)
            meshes.Zeros(40);
        // These are four fixed floats, and mass is the third.
        meshes.F32(0.1f).F32(1.0f).F32(mass).F32(1.0f);
        // The material is a 260-byte text field in versions 16 to 18 and a String from version 19;
        // before version 16 no material is written.
        if (version >= 16 && version <= 18)
            meshes.Text(material, 260);
        if (version >= 19)
            meshes.String(material);
        if (version >= 16)
            meshes.F32(10.0f);
        if (Editor())
            meshes.Zeros(4 + (version < 14 ? 80 : 0) + (version < 5 ? 5 : 0));
        if (version >= 17 || Editor())
            meshes.U16(first).U16(e0).U16(e1).U16(e2);
        if (Editor())
            meshes.Zeros(1 + (version < 13 ? 1 : 0));
        if (version >= 22)
        {
            // The level count is stored as size minus one, so {0, 3} writes 1 and then 0 and 3. An
            // empty list also writes 0.
            meshes.U16(u16(levels.empty() ? 0 : levels.size() - 1));
            for (u16 l : levels)
                meshes.U16(l);
        }
        ++nMeshes;
        return *this;
    }
    SecondaryBlockBytes& Vertices(const Bytes& map, const Bytes& generate)
    {
        vertMap = map;
        stream = generate;
        // enable is rebuilt from map on each call: 1 for each entry with a mesh and 0 for each
        // entry equal to VERT_NO_MESH.
        enable.clear();
        for (u8 m : map)
            enable.push_back(m != SecondaryData::VERT_NO_MESH);
        return *this;
    }

    Bytes Build() const
    {
        ByteWriter w;
        w.U8(version).U32(1).U8(flags);
        // Versions before 15 carry runs of 12 zero bytes (before 11), 4, 1 (from version 3) and 4.
        // Version 10 therefore writes 12 + 4 + 1 + 4 = 21 zero bytes here.
        if (version < 11)
            w.Zeros(12);
        if (version < 15)
            w.Zeros(4);
        if (version >= 3 && version < 15)
            w.Zeros(1);
        if (version < 15)
            w.Zeros(4);
        // From version 6 a byte of 10 is written, from version 10 the floats 400 and 0, and from
        // version 12 four zero bytes in editor format only.
        if (version >= 6)
            w.U8(10);
        if (version >= 10)
            w.F32(400.0f).F32(0.0f);
        if (version >= 12 && Editor())
            w.Zeros(4);
        // Sections follow in a fixed order, each behind its count; the particle and spring counts
        // are 16-bit and the rest are 8-bit.
        w.U16(nParticles).Raw(particles.bytes);
        w.U8(nTypes).Raw(types.bytes);
        w.U16(nSprings).Raw(springs.bytes);
        w.U8(nCollisions).Raw(collisions.bytes);
        w.U8(nConnectors).Raw(connectors.bytes);
        w.U8(nMeshes).Raw(meshes.bytes);
        // Both vertex sizes come before either array and are byte counts, so a stream of nine
        // floats counts 36.
        w.U16(u16(vertMap.size())).U16(u16(stream.size())).Raw(vertMap).Raw(stream);
        if (Editor())
            w.Raw(enable);
        return w.bytes;
    }
};

// Stream entries: interpolated values as floats, direct particles as u16.
inline Bytes StreamFloats(const std::vector<f32>& values)
{
    ByteWriter w;
    for (f32 v : values)
        w.F32(v);
    return w.bytes;
}

// A 2x2 sheet hanging from its top row: particles 0 and 1 fixed on bone 1 (0 anchored there too),
// 2 and 3 free and colliding; separating springs down and across, a converging spring on 3, a
// sphere on bone 0, and one normal-making mesh of one level whose vertices 0, 1 and 3 are
// interpolated (2 is left to the model).
inline SecondaryBlockBytes Sheet(bool bGame = true)
{
    constexpr u8 kFixed = SecondaryParticle::PARTICLE_FIXED;
    constexpr u8 kCollide = SecondaryParticle::PARTICLE_COLLIDE;
    SecondaryBlockBytes b;
    b.bGame = bGame;
    b.Particle(kFixed | SecondaryParticle::PARTICLE_CONNECTED, {0, 0, 0}, 0, 1, 0, 1)
        .Particle(kFixed, {10, 0, 0}, 0, 1, 0, 1)
        .Particle(kCollide, {0, -10, 0}, 0, 2, 0, 0, 0x01, 1.5f)
        .Particle(kCollide, {10, -10, 0}, 0, 2);
    b.SpringType(SecondarySpringType::SEPARATING, 1.0f).SpringType(SecondarySpringType::CONVERGING, 0.5f, 0.25f);
    b.Spring(0, 0, 2, 10.0f).Spring(0, 1, 3, 10.0f).Spring(0, 2, 3, 10.0f).ConvergingSpring(1, 3);
    b.Collision(SecondaryCollision::SPHERE, 20.0f, 10.0f, 5.0f, {FootingLocal(0, {5, -20, 0})});
    b.Anchor(0, SecondaryConnector::CONNECTOR_INVALID_INDEX, FootingParticle(SecondaryFooting::PARTICLE_STATIC, 0));
    b.Mesh(SecondaryMesh::MESH_NORMALS | 1, 0, 2, 2, 1, {0, 3});
    b.Vertices({0, 0, 0xFF, 0}, StreamFloats({0.0f, 1.5f, 2.25f, 1.0f, 3.0f, 0.5f, 3.0f, 2.5f, 1.5f}));
    return b;
}

// Reads a block into data made for a model of nVerts vertices; true when the archive did not fail.
// nRead, when given, receives the bytes the block took.
inline bool ReadSecondaryBlock(const Bytes& bytes, SecondaryData& data, int nVerts, bool bGame = true,
                               u32* pRead = nullptr)
{
    // The data is sized for nVerts before reading, with a null first argument.
    data.Create(nullptr, nVerts);
    // The archive is headerless from offset 0 and adds GameFormat only when bGame is set; it has
    // to match the bGame the block was built with.
    return ReadArchive(
        bytes, 0, nullptr,
        [&](Archive& ar) {
            data.Serialize(ar);
            // The position is taken right after Serialize, inside the same archive, so it counts
            // only what the block consumed.
            if (pRead)
                *pRead = ar.m_dwBytesSoFar;
        },
        Archive::Headerless | (bGame ? u32(Archive::GameFormat) : 0u));
}
