/*
 * Implements the attack. Evaluate fetches the opponents, nearest first, then tries each move in
 * turn. For each move it clears a local context, may turn the yaw so the first sector aims at an
 * opponent, and fills the context with the opponents each sector holds. TryMove then runs the rest
 * of the chain with the direction turned and those opponents linked as data events. PostReject
 * runs after the chain has passed: it reads the context back from the transition's contexts, tests
 * each chosen opponent's bounds against the skeleton's fight bands, and writes the defence each
 * sector calls for. Build gives every chosen actor an assault that carries that defence.
 */
#include "Common/actor/ComponentFightAttack.h"

#include <cmath>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/Opponents.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/GeneralLog.h"
#include "Common/math/MathFunctions.h"

VEK_DEFINE_CLASS(ComponentFightAttack, Component, ComponentClassID::kFightAttack, "Fight Attack Modifier")

namespace
{
// Project versions that add fields.
constexpr u16 kMoves = 91;
constexpr u16 kAttackFlags = 132;
constexpr u16 kSectors = 142;
// Stored sizes: a sector's fields; the least a move takes (its count).
constexpr u32 kSectorBytes = 1 + 1 + 4 * 4;
constexpr u32 kMoveBytes = 4;
// The factory's participation: the first segment only, into this or another state.
constexpr u8 kAttackParticipation = 13;
// Below these squared lengths a direction counts as none.
constexpr f32 kTinySq = 0.1f;
// Where along the diagonal of an opponent's bounds its height is sampled; the samples at 25% and
// 50% decide.
constexpr f32 kSamples[] = {0.0f, 0.25f, 0.5f, 0.75f};

// The height bands an attack tests, scaled to the attacker.
struct Bands
{
    f32 m_fLow, m_fMid, m_fHigh;
};

// 2 in the lower band, 1 in the upper one, 0 in neither.
int BandCode(f32 h, const Bands& b)
{
    // The bands share their edge at m_fMid, and the lower test comes first, so a height exactly on
    // that edge counts as lower. With bands 0, 1 and 2: heights 0.5 and 1 give 2, 1.5 gives 1, and
    // 2.5 or -0.1 give 0.
    if (b.m_fLow <= h && h <= b.m_fMid)
        return 2;
    if (b.m_fMid <= h && h <= b.m_fHigh)
        return 1;
    return 0;
}

// The defence a hit calls for (bit 0 and bit 1), from the bands of its samples at 25% and 50%.
// The case of the upper band at 25% over the lower one at 50% asks for both defences: the
// attack reaches both bands.
u8 DefendStrategy(int c1, int c2, const Flags8& sector)
{
    using Sector = ComponentFightAttack::AttackSector;
    // In this case the result comes from the sector's flags: LOWER_BAND adds 2 and UPPER_BAND adds
    // 1. A sector hitting both bands gives 3; one hitting only the lower band gives 2.
    if (c1 == 2 && c2 == 1)
        return u8((sector.TestFlags(Sector::LOWER_BAND) ? 2 : 0) + (sector.TestFlags(Sector::UPPER_BAND) ? 1 : 0));
    // Nothing at 25% and something at 50% asks for defence 1. Something at 25% and nothing at 50%
    // asks for defence 2.
    if ((c1 == 0 && c2 == 2) || (c1 == 0 && c2 == 1))
        return 1;
    if ((c1 == 1 && c2 == 0) || (c1 == 2 && c2 == 0))
        return 2;
    return 3; // (2, 2), (1, 1) and (1, 2)
}

// The direction perpendicular to the move d in the vertical plane through it: up for a move too
// short to tell, or a vertical one.
Vector3 UpAcross(const Vector3& d)
{
    const Vector3 vUp(0.0f, 0.0f, 1.0f);
    // The threshold is on the squared length, so a move shorter than about 0.32 counts as none.
    if (d.DotProduct(d) <= kTinySq)
        return vUp;
    // This is the negative of d × (d × up), so its dot with d is -dx²dz - dy²dz + dz(dx²+dy²) = 0.
    // For d = (1, 0, 0) it gives (0, 0, 1); for (1, 0, 1) it gives (-1, 0, 1) before normalising.
    // A vertical d gives zero, hence the second test.
    const Vector3 n(-d.x * d.z, -d.y * d.z, d.x * d.x + d.y * d.y);
    return n.DotProduct(n) <= kTinySq ? vUp : n.GetNormalised();
}

bool Contains(const ReAllocArray<int>& a, int v)
{
    for (int i = 0; i < a.Count(); ++i)
        if (a[i] == v)
            return true;
    return false;
}

// The attack's context of the transition; reported when there is none.
ComponentFightAttackContext* FindAttackContext(ComponentListContext& clc)
{
    ComponentContext* pHead = clc.m_pTC ? clc.m_pTC->m_pContexts : nullptr;
    ComponentContext* p = pHead ? pHead->FindFirstComponentContext(ComponentClassID::kFightAttack) : nullptr;
    // The miss is reported, but the null is still returned; PostReject and Build return early on
    // it.
    if (!p)
        AssertDialog("rTC.m_pContexts && rTC.m_pContexts->FindFirstComponentContext(GetClassID())", __FILE__, __LINE__);
    return static_cast<ComponentFightAttackContext*>(p);
}

const Vector3& AnchorOrBase(const ActorAnchor* pAnchor, const ComponentListContext& clc)
{
    return pAnchor ? pAnchor->m_Pos.m_vWorld : clc.m_FromBP.Pos;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Records

void ComponentFightAttack::AttackSector::Serialize(Archive& ar)
{
    m_SectorFlags.Serialize(ar);
    ar.Serialize(m_nCount);
    ar.Serialize(m_fAngle);
    ar.Serialize(m_fWidth);
    ar.Serialize(m_fMaxRange);
    ar.Serialize(m_fMinRange);
}

void ComponentFightAttack::AttackMove::Serialize(Archive& ar)
{
    if (ar.Version() >= kSectors)
    {
        // Returns here so the older two-word form is not read as well.
        SerializeComponentArray(ar, m_aSectors, kSectorBytes, [](Archive& a, AttackSector& s) { s.Serialize(a); });
        return;
    }
    // The older form of a move has no sectors.
    u32 dwDropped[2] = {0, 0};
    // The two words go to a scratch array; nothing in the move keeps them.
    ar.Serialize(dwDropped[0]);
    ar.Serialize(dwDropped[1]);
}

ComponentFightAttack::ComponentFightAttack()
{
    m_Flags = Flags8(kAttackParticipation);
}

void ComponentFightAttack::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    // Projects older than version 91 keep the default move list, and Evaluate rejects when there
    // are no moves.
    if (ar.Version() >= kMoves)
        SerializeComponentArray(ar, m_aMoves, kMoveBytes, [](Archive& a, AttackMove& m) { m.Serialize(a); });
    if (ar.Version() >= kAttackFlags)
        m_AttackFlags.Serialize(ar);
}

// ---------------------------------------------------------------------------------------------
// The sectors

bool ComponentFightAttack::Skips(const Opponent& o) const
{
    const u8 f = m_AttackFlags.m_dwFlags;
    if (((f & SKIP_UNINDEXED) && o.m_iIndex < 0) || ((f & SKIP_INDEXED) && o.m_iIndex >= 0))
        return true;
    if (!(f & CLASS_FILTER))
        return false;
    const bool bActor = o.m_hObject.IsValid() && o.m_hObject->IsA(CLASSOF(Actor));
    // Example with flags 0x9: an opponent of negative index is skipped by the index test.
    // Otherwise an actor is kept, since 0x9 & 0x6 is 0, and any other entity is skipped, since 0x9
    // & 0x5 is 1.
    return bActor ? (f & (SKIP_INDEXED | 0x4)) != 0 : (f & (SKIP_UNINDEXED | 0x4)) != 0;
}

int ComponentFightAttack::CheckForOpponentInSector(const AttackSector& sector, f32 fYaw, bool bMirrored,
                                                   const ReAllocArray<Opponent>& aOpponents,
                                                   const ReAllocArray<int>* paiNominated, int iStart) const
{
    // Mirroring flips the sector's side. Example: yaw 0.3, angle 0.5 gives a centre of -0.2. With
    // width 1.0, an opponent at yaw 0.2 (0.4 off) is inside, and one at 0.4 (0.6 off) is outside.
    const f32 fCentre = NormaliseAngle(fYaw - (bMirrored ? -sector.m_fAngle : sector.m_fAngle));
    for (int i = iStart < 0 ? 0 : iStart; i < aOpponents.Count(); ++i)
    {
        const Opponent& o = aOpponents[i];
        // The list is nearest first: no later one is in range.
        if (o.m_fDistance > sector.m_fMaxRange)
            return -1;
        if (o.m_fDistance < sector.m_fMinRange || !o.m_bFoe || Skips(o))
            continue;
        if (sector.m_SectorFlags.TestFlags(AttackSector::LOCKON_ONLY) && !o.m_bLockonTarget)
            continue;
        if (std::fabs(NormaliseAngle(fCentre - o.m_fYaw)) > 0.5f * sector.m_fWidth)
            continue;
        // Only opponents already chosen for this move are skipped; the AIM search passes no list.
        if (paiNominated && Contains(*paiNominated, i))
            continue;
        return i;
    }
    return -1;
}

bool ComponentFightAttack::CheckForOpponents(const AttackMove& move, f32 fYaw, bool bMirrored,
                                             const ReAllocArray<Opponent>& aOpponents,
                                             ComponentFightAttackContext& ctx) const
{
    for (int s = 0; s < move.m_aSectors.Count(); ++s)
    {
        const AttackSector& sector = move.m_aSectors[s];
        // Each sector gets one entry, in sector order, which is the order PostReject and Build
        // rely on. A failed append rejects the move.
        ComponentFightAttackContext::SectorData* pData = ctx.m_aSectors.Append();
        if (!pData)
            return false;
        int nFound = 0;
        // Each search restarts at the last index found. That opponent is now nominated and so
        // skipped, so the next one in the sector follows. Because the list spans all sectors of
        // the move, an opponent is chosen by at most one sector.
        for (int i = 0; (i = CheckForOpponentInSector(sector, fYaw, bMirrored, aOpponents, &ctx.m_aiNominated, i)) >= 0;)
        {
            ++nFound;
            int* pNominated = ctx.m_aiNominated.Append();
            int* pChosen = pData->m_aiOpponents.Append();
            if (!pNominated || !pChosen)
                return false;
            *pNominated = *pChosen = i;
            if (!sector.m_SectorFlags.TestFlags(AttackSector::EVERY_ONE) && nFound >= sector.m_nCount)
                break;
        }
        // m_nCount is signed, so a count of 0 or less never fails here. With EVERY_ONE, more than
        // m_nCount may be taken, but fewer still fail.
        if (nFound < sector.m_nCount)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The chain operations

EvalResult ComponentFightAttack::Evaluate(ComponentListContext& clc) const
{
    if (!CalcOpponents(clc))
        return EVAL_REJECTED;
    const ReAllocArray<Opponent>& aOpponents = clc.GetTLC()->m_aOpponents;
    ComponentFightAttackContext ctx(clc);
    const f32 fYaw0 = clc.m_qDirection.GetEuler(Z_AXIS);
    const bool bMirrored = clc.m_pToASC && clc.m_pToASC->IsAnimMirrored();
    for (int m = 0; m < m_aMoves.Count(); ++m)
    {
        ctx.m_iMove = m;
        // Cleared so that choices from a move that was rejected earlier do not carry over.
        ctx.m_aiNominated.Clear();
        ctx.m_aSectors.Clear();
        const AttackMove& move = m_aMoves[m];
        f32 fYaw = fYaw0;
        if (move.m_aSectors.Count() > 0 && move.m_aSectors[0].m_SectorFlags.TestFlags(AttackSector::AIM))
        {
            const AttackSector& first = move.m_aSectors[0];
            // The nearest opponent in the first sector, with no nominated list; if there is none,
            // the move is skipped.
            const int k = CheckForOpponentInSector(first, fYaw0, bMirrored, aOpponents, nullptr, 0);
            if (k < 0)
                continue;
            // Turned so that the sector's centre points exactly at the opponent.
            const f32 fCentre = NormaliseAngle(fYaw0 - (bMirrored ? -first.m_fAngle : first.m_fAngle));
            // Example: yaw0 0 and angle 0.5 give a centre of -0.5. An opponent at -0.3 lies -0.2
            // off, so fYaw becomes 0.2, and the new centre, 0.2 - 0.5, equals -0.3.
            fYaw = NormaliseAngle(fYaw0 - NormaliseAngle(fCentre - aOpponents[k].m_fYaw));
        }
        if (!CheckForOpponents(move, fYaw, bMirrored, aOpponents, ctx))
            continue;
        const EvalResult r = TryMove(clc, ctx, fYaw);
        if (r != EVAL_REJECTED)
            return r;
    }
    return EVAL_REJECTED;
}

EvalResult ComponentFightAttack::TryMove(ComponentListContext& clc, ComponentFightAttackContext& ctx, f32 fYaw) const
{
    // Only the yaw is replaced; pitch and roll stay as they were.
    const Quat qSaved = clc.m_qDirection;
    Vector3 euler = clc.m_qDirection.GetEuler();
    euler.yaw = fYaw;
    clc.m_qDirection.FromEuler(euler);
    const ReAllocArray<Opponent>& aOpponents = clc.GetTLC()->m_aOpponents;
    // An append that fails leaves that opponent unlinked without rejecting.
    for (int i = 0; i < ctx.m_aiNominated.Count(); ++i)
        if (ActorEventData** pSlot = ctx.m_apData.Append())
            *pSlot = LinkNominated(clc, Handle<BaseObject>(aOpponents[ctx.m_aiNominated[i]].m_hObject));
    const EvalResult r = NextComponent(clc);
    // Restored only on rejection, so an accepted chain keeps the aimed direction.
    if (r == EVAL_REJECTED)
        clc.m_qDirection = qSaved;
    // Unlinked whatever the result, so the named opponents are visible only while NextComponent
    // runs.
    for (int i = 0; i < ctx.m_apData.Count(); ++i)
        UnlinkNominated(clc, ctx.m_apData[i]);
    ctx.m_apData.Clear();
    return r;
}

bool ComponentFightAttack::PostReject(ComponentListContext& clc) const
{
    ComponentFightAttackContext* pCtx = FindAttackContext(clc);
    // A context whose move index is out of range does not veto.
    if (!pCtx || pCtx->m_iMove >= m_aMoves.Count())
        return false;
    const AttackMove& move = m_aMoves[pCtx->m_iMove];
    // Each sector must have its own entry of chosen opponents, as filled by CheckForOpponents.
    if (move.m_aSectors.Count() != pCtx->m_aSectors.Count())
    {
        AssertDialog("rMove.m_aSectors.Count() == rCC.m_aSectors.Count()", __FILE__, __LINE__);
        return false;
    }
    const TransListContext& tlc = *clc.GetTLC();
    const Vector3 vFrom = AnchorOrBase(clc.m_pCAEAnchor, clc);
    const ActorAnchor* pNext = clc.IsValid(ComponentListContext::VALID_NAE_ANCHOR) ? clc.m_pNAEAnchor : clc.CalcNAEAnchor(false);
    const Vector3 vTo = AnchorOrBase(pNext, clc);
    // The normal of the vertical plane along the line from the current anchor to the next one.
    const Vector3 n = UpAcross(vTo - vFrom);
    Common::M_Log << "UP " << n << endl;
    // Falls back to default settings when the skeleton or its settings are missing.
    const SkeletonSettings settings =
        Skeletons.Valid(tlc.m_iSkeleton) && Skeletons[tlc.m_iSkeleton].m_pSettings ? *Skeletons[tlc.m_iSkeleton].m_pSettings
                                                                                    : SkeletonSettings();
    const Bands bands{settings.m_fFightBandLow * tlc.m_fScale, settings.m_fFightBandMid * tlc.m_fScale,
                      settings.m_fFightBandHigh * tlc.m_fScale};
    // With n of unit length, h below is the signed height above the plane through vTo.
    const f32 fPlane = n.DotProduct(vTo);
    for (int s = 0; s < move.m_aSectors.Count(); ++s)
    {
        const AttackSector& sector = move.m_aSectors[s];
        ComponentFightAttackContext::SectorData& data = pCtx->m_aSectors[s];
        int nHits = 0;
        for (int k = 0; k < data.m_aiOpponents.Count(); ++k)
        {
            const Opponent& o = tlc.m_aOpponents[data.m_aiOpponents[k]];
            const AxisAlignedBoundingBox& box = o.m_hObject->m_Bounds;
            int aiCode[4];
            for (int t = 0; t < 4; ++t)
            {
                // Points along the diagonal of the bounds from m_vecMin to m_vecMax; for example,
                // t = 0.25 lies a quarter of the way from the minimum.
                const Vector3 p = box.m_vecMin * (1.0f - kSamples[t]) + box.m_vecMax * kSamples[t];
                const f32 h = n.DotProduct(p) - fPlane;
                aiCode[t] = BandCode(h, bands);
                Common::M_Log << "HILO[" << t << "] v " << p << " dist " << h << endl;
            }
            const int c1 = aiCode[1];
            const int c2 = aiCode[2];
            Common::M_Log << "HILO[1] " << c1 << " HILO[2] " << c2 << endl;
            // A hit needs either decisive sample in a band that the sector hits.
            const bool bHit = ((c1 == 2 || c2 == 2) && sector.m_SectorFlags.TestFlags(AttackSector::LOWER_BAND)) ||
                              ((c1 == 1 || c2 == 1) && sector.m_SectorFlags.TestFlags(AttackSector::UPPER_BAND));
            if (bHit)
            {
                ++nHits;
                // One strategy per sector, so the last opponent checked in the sector sets it.
                data.m_nDefendStrategy = DefendStrategy(c1, c2, sector.m_SectorFlags);
                Common::M_Log << "DEFEND STRATEGY " << int(data.m_nDefendStrategy) << endl;
                continue;
            }
            data.m_nDefendStrategy = 0;
            const int nUnchecked = data.m_aiOpponents.Count() - k - 1;
            // Example with EVERY_ONE, a count of 2 and three chosen opponents: if the first
            // misses, 0 + 2 ≥ 2, so checking goes on; if the second also misses, 0 + 1 < 2, which
            // vetoes. Without EVERY_ONE, the first miss vetoes.
            if (!sector.m_SectorFlags.TestFlags(AttackSector::EVERY_ONE) || nHits + nUnchecked < sector.m_nCount)
                return true;
            Common::M_Log << "HILO MISMATCH" << endl;
        }
    }
    // Returning false lets the transition through.
    return false;
}

void ComponentFightAttack::Build(ComponentListContext& clc, ActorEventAction&) const
{
    const ComponentFightAttackContext* pCtx = FindAttackContext(clc);
    if (!pCtx)
        return;
    const TransListContext& tlc = *clc.GetTLC();
    // The assault lasts until the time of the next anchor event.
    const f32 fTime = clc.CalcTimeNAE(false);
    for (int s = 0; s < pCtx->m_aSectors.Count(); ++s)
    {
        const ComponentFightAttackContext::SectorData& data = pCtx->m_aSectors[s];
        for (int k = 0; k < data.m_aiOpponents.Count(); ++k)
        {
            Entity* pOpponent = tlc.m_aOpponents[data.m_aiOpponents[k]].m_hObject.Ptr();
            // An entity that is not an actor can be chosen but keeps no assault.
            if (pOpponent && pOpponent->IsA(CLASSOF(Actor)))
                static_cast<Actor*>(pOpponent)->AddAssault(tlc.m_hActor, fTime, Flags8(data.m_nDefendStrategy));
        }
    }
}
