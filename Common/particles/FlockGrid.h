#pragma once
// FlockGrid: where the live particles of a system's flocking stages are during one update, so that
// a particle's avoidance looks at the particles of the cells around its own instead of the whole
// pool. Space is cut into cubic cells at least as wide as the farthest any binned particle pushes
// its neighbours away, so every neighbour lies in the 27 cells around the particle's cell; only the
// cells that hold particles are kept, found by their place through a hash table, so particles far
// apart cost nothing. The update tells the grid of each particle's move, so the neighbours are
// found where they are when the particle is reached. It finds the same neighbours as the scan of
// the whole pool and hands them over in pool order, so that the sums of their offsets come out the
// same to the bit. The work is that of the neighbours found: where the cells around a particle hold
// a large share of the pool (a crowd all within reach of each other), it scans the pool as the
// search without a grid does.

#include <vector>

#include "Common/base/Types.h"
#include "Common/particles/Particle.h"

// Whether q pushes p away: a live member of p's stage other than p, closer to it than q's reach
// (the avoidance scale times q's size).
inline bool Pushes(const Particle& p, const Particle& q, f32 avoidScale)
{
    if (&q == &p || !q.IsAlive() || q.Stage() != p.Stage())
        return false;
    const Vector3 d = p.m_vPos - q.m_vPos;
    const f32 radius = avoidScale * q.m_fSize;
    return d.DotProduct(d) < radius * radius;
}

class FlockGrid
{
public:
    // Bins the live particles of the stages of stageMask (bit i for stage i) of the pool. False,
    // and nothing binned, when a reach is without limit (a size whose square overflows): every
    // particle may push every other then, and only the scan of the pool can tell.
    bool Build(const Particle* particles, int count, u32 stageMask, f32 avoidScale);
    // Whether the grid answers for p: p's stage is binned.
    bool Covers(const Particle& p) const;
    // Particle k of the pool has moved: it goes to the cell of its new place.
    void Moved(int k);
    // The particles that push p (Pushes), in pool order. p is a particle of the pool of a stage
    // the grid covers; the list holds until the next call.
    const std::vector<s32>& PushingOn(const Particle& p) const;

private:
    static constexpr s32 kNone = -1;

    // A cell's place: its index along each axis.
    struct Key
    {
        s32 x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct Cell
    {
        Key key;
        s32 head;    // its first particle, kNone for none
        s32 members; // how many particles it holds
    };
    // A binned particle's place and its reach squared when it was binned: its reach only shrinks
    // in an update (a fade-out), so a particle farther than this pushes nothing.
    struct Place
    {
        Vector3 m_vPos;
        f32 m_fReach2;
    };

    Key KeyOf(const Vector3& at) const;
    // The cell at the key, kNone when no particle has been in it.
    s32 Find(const Key& key) const;
    // The cell at the key, made when there is none.
    s32 FindOrAdd(const Key& key);
    size_t Slot(const Key& key) const;
    // Grows the table (a power of two) to hold at least twice as many slots as cells.
    void Rehash(size_t cells);
    void Link(int k, s32 cell);
    void Unlink(int k);

    const Particle* m_pParticles = nullptr;
    s32 m_nCount = 0;         // of the pool
    f32 m_fAvoidScale = 0.0f;
    u32 m_dwStages = 0;       // bit i: stage i is binned
    f64 m_fWidth = 0.0;       // of a cell
    std::vector<Cell> m_aCells;
    std::vector<s32> m_aTable; // the hash table of the cells' places: a cell, or kNone
    std::vector<s32> m_aNext;  // per particle: the next one of its cell
    std::vector<s32> m_aPrev;  // per particle: the one before it in its cell, kNone at the head
    std::vector<s32> m_aCell;  // per particle: its cell, kNone when not binned
    std::vector<Place> m_aPlace; // per binned particle
    mutable std::vector<s32> m_aFound;
};
