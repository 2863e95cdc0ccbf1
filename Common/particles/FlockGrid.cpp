#include "Common/particles/FlockGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// A cell is this much wider than the farthest reach, and wider still by a width below anything a
// float of a place can tell apart, so that rounding in the distance test and in finding a place's
// cell can never put a neighbour two cells away.
constexpr f64 kWidthMargin = 1.001;
constexpr f64 kWidthFloor = 1e-20;
// Cell indices are clamped to this on each axis: places beyond share the outermost cells, and
// places close together stay in cells next to each other.
constexpr f64 kFarthestCell = 1 << 30;
// The cells around a particle are scanned when they hold at most this share of the pool.
constexpr int kScanShare = 8;
constexpr size_t kFirstSlots = 16; // a power of two

bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A particle whose place is not finite pushes nothing and is pushed by nothing: its offset from any
// other is not finite, and never within a reach.
bool Binnable(const Particle& q, u32 stages)
{
    return q.IsAlive() && (stages >> q.Stage() & 1u) && IsFinite(q.m_vPos);
}
}

bool FlockGrid::Build(const Particle* particles, int count, u32 stageMask, f32 avoidScale)
{
    m_pParticles = particles;
    m_nCount = count;
    m_fAvoidScale = avoidScale;
    m_dwStages = 0;
    m_aCell.clear();
    f32 reach2 = 0.0f;
    int binned = 0;
    for (int k = 0; k < count; ++k)
    {
        const Particle& q = particles[k];
        if (!Binnable(q, stageMask))
            continue;
        // The square as the distance test takes it: one that is not a number pushes nothing.
        const f32 radius = avoidScale * q.m_fSize;
        const f32 r2 = radius * radius;
        if (std::isinf(r2))
            return false;
        reach2 = std::max(reach2, r2);
        ++binned;
    }
    m_dwStages = stageMask;
    m_fWidth = std::sqrt(f64(reach2)) * kWidthMargin + kWidthFloor;
    // Each particle makes at most one cell when it is binned and one when it moves in the update.
    m_aCells.clear();
    m_aCells.reserve(2 * size_t(binned));
    m_aTable.assign(kFirstSlots, kNone);
    Rehash(4 * size_t(binned));
    m_aNext.assign(size_t(count), kNone);
    m_aPrev.assign(size_t(count), kNone);
    m_aCell.assign(size_t(count), kNone);
    m_aPlace.resize(size_t(count));
    for (int k = 0; k < count; ++k)
    {
        const Particle& q = particles[k];
        if (!Binnable(q, stageMask))
            continue;
        const f32 radius = avoidScale * q.m_fSize;
        m_aPlace[size_t(k)] = Place{q.m_vPos, radius * radius};
        Link(k, FindOrAdd(KeyOf(q.m_vPos)));
    }
    return true;
}

FlockGrid::Key FlockGrid::KeyOf(const Vector3& at) const
{
    const auto index = [this](f32 x) {
        return s32(std::clamp(std::floor(f64(x) / m_fWidth), -kFarthestCell, kFarthestCell));
    };
    return Key{index(at.x), index(at.y), index(at.z)};
}

size_t FlockGrid::Slot(const Key& key) const
{
    u64 h = u64(u32(key.x)) * 0x9E3779B97F4A7C15ull ^ u64(u32(key.y)) * 0xC2B2AE3D27D4EB4Full ^
            u64(u32(key.z)) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    return size_t(h) & (m_aTable.size() - 1);
}

s32 FlockGrid::Find(const Key& key) const
{
    for (size_t slot = Slot(key);; slot = (slot + 1) & (m_aTable.size() - 1))
    {
        const s32 cell = m_aTable[slot];
        if (cell == kNone || m_aCells[size_t(cell)].key == key)
            return cell;
    }
}

void FlockGrid::Rehash(size_t cells)
{
    size_t slots = m_aTable.size();
    while (slots < 2 * cells)
        slots *= 2;
    if (slots == m_aTable.size())
        return;
    m_aTable.assign(slots, kNone);
    for (size_t cell = 0; cell < m_aCells.size(); ++cell)
    {
        size_t slot = Slot(m_aCells[cell].key);
        while (m_aTable[slot] != kNone)
            slot = (slot + 1) & (slots - 1);
        m_aTable[slot] = s32(cell);
    }
}

s32 FlockGrid::FindOrAdd(const Key& key)
{
    // The table stays at most half full.
    Rehash(m_aCells.size() + 1);
    size_t slot = Slot(key);
    for (; m_aTable[slot] != kNone; slot = (slot + 1) & (m_aTable.size() - 1))
        if (m_aCells[size_t(m_aTable[slot])].key == key)
            return m_aTable[slot];
    m_aTable[slot] = s32(m_aCells.size());
    m_aCells.push_back(Cell{key, kNone, 0});
    return m_aTable[slot];
}

void FlockGrid::Link(int k, s32 cell)
{
    Cell& c = m_aCells[size_t(cell)];
    m_aNext[size_t(k)] = c.head;
    m_aPrev[size_t(k)] = kNone;
    if (c.head != kNone)
        m_aPrev[size_t(c.head)] = k;
    c.head = k;
    ++c.members;
    m_aCell[size_t(k)] = cell;
}

void FlockGrid::Unlink(int k)
{
    Cell& c = m_aCells[size_t(m_aCell[size_t(k)])];
    const s32 next = m_aNext[size_t(k)], prev = m_aPrev[size_t(k)];
    if (prev != kNone)
        m_aNext[size_t(prev)] = next;
    else
        c.head = next;
    if (next != kNone)
        m_aPrev[size_t(next)] = prev;
    --c.members;
    m_aCell[size_t(k)] = kNone;
}

bool FlockGrid::Covers(const Particle& p) const
{
    return (m_dwStages >> p.Stage() & 1u) != 0;
}

void FlockGrid::Moved(int k)
{
    if (size_t(k) >= m_aCell.size() || m_aCell[size_t(k)] == kNone)
        return;
    const Vector3& at = m_pParticles[k].m_vPos;
    if (!IsFinite(at))
    {
        Unlink(k);
        return;
    }
    m_aPlace[size_t(k)].m_vPos = at;
    const Key key = KeyOf(at);
    if (key == m_aCells[size_t(m_aCell[size_t(k)])].key)
        return;
    Unlink(k);
    Link(k, FindOrAdd(key));
}

const std::vector<s32>& FlockGrid::PushingOn(const Particle& p) const
{
    m_aFound.clear();
    const s32 own = m_aCell[size_t(&p - m_pParticles)];
    if (own == kNone)
        return m_aFound;
    // The cells around, those that hold particles. At the outermost cells the clamp gives the same
    // cell more than once: it is taken once.
    const Key at = m_aCells[size_t(own)].key;
    const s32 far = s32(kFarthestCell);
    const bool edge = std::max({std::abs(at.x), std::abs(at.y), std::abs(at.z)}) >= far;
    s32 around[27];
    int n = 0, members = 0;
    for (s32 dz = -1; dz <= 1; ++dz)
        for (s32 dy = -1; dy <= 1; ++dy)
            for (s32 dx = -1; dx <= 1; ++dx)
            {
                const Key key{std::clamp(at.x + dx, -far, far), std::clamp(at.y + dy, -far, far),
                              std::clamp(at.z + dz, -far, far)};
                const s32 cell = Find(key);
                if (cell != kNone && (!edge || std::find(around, around + n, cell) == around + n))
                {
                    around[n++] = cell;
                    members += m_aCells[size_t(cell)].members;
                }
            }
    // Where the cells around hold much of the pool, a scan of the pool in order visits hardly more
    // and needs no sorting.
    if (members > m_nCount / kScanShare)
    {
        for (s32 k = 0; k < m_nCount; ++k)
            if (Pushes(p, m_pParticles[k], m_fAvoidScale))
                m_aFound.push_back(k);
        return m_aFound;
    }
    // The places kept here turn most of the particles around away without reading their records.
    for (int i = 0; i < n; ++i)
        for (s32 k = m_aCells[size_t(around[i])].head; k != kNone; k = m_aNext[size_t(k)])
        {
            const Place& q = m_aPlace[size_t(k)];
            const Vector3 d = p.m_vPos - q.m_vPos;
            if (d.DotProduct(d) < q.m_fReach2 && Pushes(p, m_pParticles[k], m_fAvoidScale))
                m_aFound.push_back(k);
        }
    std::sort(m_aFound.begin(), m_aFound.end());
    return m_aFound;
}
