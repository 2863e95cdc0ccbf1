// A stage's drawing pass: the stage's material, the drawing mode its look names, and its live
// particles drawn one by one (with their trails) or joined into one ribbon in birth order.

#include <cstdlib>
#include <vector>

#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/Skeleton.h"
#include "Common/particles/Particle.h"
#include "Common/particles/ParticleStage.h"
#include "Common/particles/ParticleSystem.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/render/FacingLineContext.h"
#include "Common/render/MaterialState.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Entity.h"

namespace
{
using SP = ParticleStageParms;

// A particle is drawn when its alpha is above this (0.999 / 255): it would leave a mark.
constexpr f32 kMinAlpha = 0.999f / 255.0f;
// The look bits that choose the drawing mode: the shapes and the orientations.
constexpr u32 kModeBits = 0x2320177;
constexpr u32 kRibbons = SP::RF_RIBBON | SP::RF_RIBBON_LOOP | SP::RF_RIBBON_ALT;
constexpr u32 kTrailKinds = SP::RF_BLUR_LINE | SP::RF_THIN_BLUR_LINE | SP::RF_BLUR_POINT;

// The system whose particles the ribbon's sort compares.
ParticleSystem* s_pPSQSParent = nullptr;

// The stage's material, its faces sent to the depth-sorted alpha cache, drawn unlit.
void EnableStageMaterial(const SP& sp)
{
    MaterialState state;
    state.m_nMatCount = 1;
    state.m_ahMat[0] = sp.m_hMaterial;
    state.m_dwFlags = MaterialState::AlphaSorted;
    Transformer::EnableMaterialState(state, true);
}

// The entity that draws a mesh stage's particles: of the stage's skeleton, at rest.
Handle<Entity> MeshEntity(const SP& sp)
{
    Handle<Entity> entity;
    entity = BaseObject::Create(CLASS_ENTITY);
    if (entity.IsNull())
        return entity;
    AnimObjectRequester request{};
    request.m_dwFlags = AnimObjectRequester::Skeleton | AnimObjectRequester::AnimationFromStart | AnimObjectRequester::Time;
    request.m_iSkeleton = sp.m_nSkeleton;
    request.m_iAnimation = -1;
    request.m_fTime = 0.0f;
    entity->RequestAnimObject(request);
    return entity;
}
}

f32 ParticleStage::DrawnSize(const ParticleStageParms& sp, const Particle& p, f32 age)
{
    // A grow-in of 0 grows nothing in, a shrink-out of 1 shrinks nothing out.
    if (age < sp.m_fGrowIn && sp.m_fGrowIn > 0.0f)
        return p.m_fSize * (sp.m_fSizeStart + (1.0f - sp.m_fSizeStart) * age / sp.m_fGrowIn);
    if (age > sp.m_fShrinkOut && sp.m_fShrinkOut < 1.0f)
        return p.m_fSize * (1.0f + (sp.m_fSizeEnd - 1.0f) * (age - sp.m_fShrinkOut) / (1.0f - sp.m_fShrinkOut));
    return p.m_fSize;
}

void ParticleStage::Render(ParticleSystem& system, int stageIndex, unsigned long cullFlags)
{
    const ParticleSystemParms* parms = system.LockParms();
    if (!parms || stageIndex >= parms->m_nStages)
        return;
    const ParticleStageParms& sp = parms->m_paStages[stageIndex];
    const u32 look = sp.m_RenderFlags.m_dwFlags;
    RenderContext ctx;
    ctx.m_pSystem = &system;
    ctx.m_pParms = &sp;
    // Without cells the texture is one cell.
    const s32 cells = s32(sp.m_nCells);
    ctx.m_fCellSize = cells != 0 ? 1.0f / f32(cells) : 1.0f;
    ctx.m_bTriTexUnflipped = !(look & SP::RF_TRI_FLIP);
    EnableStageMaterial(sp);
    if (look & kRibbons)
    {
        RenderRibbon(ctx, stageIndex);
        return;
    }
    const RenderFn mode = RenderInit(ctx, cullFlags);
    const RenderFn trail = TrailOf(sp);
    for (int k = 0; k < system.m_nParticleCount; ++k)
    {
        Particle& p = system.m_paParticles[k];
        if (p.Stage() != stageIndex || !p.IsAlive())
            continue;
        ctx.m_fAge = system.AgeFraction(p);
        sp.CalcColor(p, ctx.m_fAge, system.m_fAlphaScale, ctx.m_vColor);
        if (!(ctx.m_vColor.w > kMinAlpha))
            continue;
        (this->*mode)(ctx, p);
        if (trail)
            (this->*trail)(ctx, p);
    }
    // The oriented modes leave the renderer in a particle's frame.
    Transformer::SetModelPos(nullptr, false, false, false);
}

ParticleStage::RenderFn ParticleStage::RenderInit(RenderContext& ctx, unsigned long cullFlags)
{
    const ParticleStageParms& sp = *ctx.m_pParms;
    const u32 look = sp.m_RenderFlags.m_dwFlags;
    const bool bClipped = cullFlags != 0;
    // Billboards of a constant screen size always clip.
    const bool bBillboardClipped = bClipped || (look & SP::RF_SCREEN_SIZE);
    switch (look & kModeBits)
    {
    case 0x11:
        return bBillboardClipped ? &ParticleStage::RenderTriBillboardClipped : &ParticleStage::RenderTriBillboard;
    case 0x12:
    case 0x14:
        return bClipped ? &ParticleStage::RenderWorldTriClipped : &ParticleStage::RenderWorldTri;
    case 0x21:
    case 0x20001:
        return bBillboardClipped ? &ParticleStage::RenderBillboardClipped : &ParticleStage::RenderBillboard;
    case 0x22:
    case 0x24:
        return bClipped ? &ParticleStage::RenderWorldQuadClipped : &ParticleStage::RenderWorldQuad;
    case 0x20004:
        return bClipped ? &ParticleStage::RenderCrossPlanesClipped : &ParticleStage::RenderCrossPlanes;
    case 0x2000001:
    case 0x2000002:
    case 0x2000004:
        return bClipped ? &ParticleStage::RenderFlapClipped : &ParticleStage::RenderFlap;
    case 0x104:
        return &ParticleStage::RenderStabClipped;
    case 0x100001:
    case 0x100002:
    case 0x100004:
        return &ParticleStage::RenderPoint;
    case 0x200004:
        return bClipped ? &ParticleStage::RenderLineClipped : &ParticleStage::RenderLine;
    case 0x41:
    case 0x42:
    case 0x44:
        if (sp.m_nSkeleton < Skeletons.Count() && !sp.m_anMeshes.IsEmpty())
        {
            ctx.m_hMeshEntity = MeshEntity(sp);
            if (ctx.m_hMeshEntity.IsValid())
                return &ParticleStage::RenderMesh;
        }
        return &ParticleStage::RenderNoModel;
    default:
        return &ParticleStage::RenderNoModel;
    }
}

ParticleStage::RenderFn ParticleStage::TrailOf(const ParticleStageParms& sp) const
{
    const u32 look = sp.m_RenderFlags.m_dwFlags;
    if (!(look & SP::RF_TRAIL) || !(look & (SP::RF_POINT | SP::RF_LINE)))
        return nullptr;
    // The line trails follow a line's direction, which a point particle lacks: it has none.
    const bool bLine = (look & SP::RF_LINE) != 0;
    switch (look & kTrailKinds)
    {
    case SP::RF_BLUR_POINT:
        return &ParticleStage::RenderBlurPointClipped;
    case SP::RF_THIN_BLUR_LINE:
        return bLine ? &ParticleStage::RenderThinBlurLineClipped : nullptr;
    case SP::RF_BLUR_LINE:
        return bLine ? &ParticleStage::RenderBlurLineClipped : nullptr;
    default:
        return nullptr;
    }
}

void ParticleStage::RenderRibbon(RenderContext& ctx, int stageIndex)
{
    // Earliest birth first; particles born together come in either order.
    struct QsortCB
    {
        static int Cmp(const void* a, const void* b)
        {
            const f32 ta = s_pPSQSParent->m_paParticles[*static_cast<const int*>(a)].m_fBirth;
            const f32 tb = s_pPSQSParent->m_paParticles[*static_cast<const int*>(b)].m_fBirth;
            return ta < tb ? -1 : (ta > tb ? 1 : 0);
        }
    };
    ParticleSystem& system = *ctx.m_pSystem;
    const ParticleStageParms& sp = *ctx.m_pParms;
    std::vector<int> order;
    order.reserve(size_t(system.m_nParticleCount));
    for (int k = 0; k < system.m_nParticleCount; ++k)
        if (system.m_paParticles[k].Stage() == stageIndex && system.m_paParticles[k].IsAlive())
            order.push_back(k);
    s_pPSQSParent = &system;
    std::qsort(order.data(), order.size(), sizeof(int), &QsortCB::Cmp);
    const int n = int(order.size());
    if (n < 2)
        return;
    FacingLineContext strip;
    strip.m_fFrameSize = ctx.m_fCellSize;
    strip.m_nFrameX = sp.m_nRibbonCellColumn;
    strip.m_nFrameY = sp.m_nRibbonCellRow;
    strip.m_bNewEndOffset = true;
    // Each segment starts where the one before ended, edge offsets and all.
    Vector2 startOffset, endOffset;
    const int segments = (sp.m_RenderFlags.m_dwFlags & SP::RF_RIBBON_LOOP) ? n : n - 1;
    for (int i = 0; i < segments; ++i)
    {
        Particle& from = system.m_paParticles[order[size_t(i)]];
        Particle& to = system.m_paParticles[order[size_t((i + 1) % n)]];
        const f32 fromAge = system.AgeFraction(from);
        const f32 toAge = system.AgeFraction(to);
        strip.m_fStartWidth = DrawnSize(sp, from, fromAge);
        strip.m_fEndWidth = DrawnSize(sp, to, toAge);
        sp.CalcColor(from, fromAge, system.m_fAlphaScale, strip.m_vStartColour);
        sp.CalcColor(to, toAge, system.m_fAlphaScale, strip.m_vEndColour);
        // The texture repeats once per start width along the strip (a strip without width does
        // not repeat it).
        strip.m_fRepeatLength = strip.m_fStartWidth != 0.0f ? strip.m_fStartWidth : 1.0f;
        strip.m_pStartOffset = i > 0 ? &startOffset : nullptr;
        strip.m_pEndOffset = &endOffset;
        Transformer::RenderFacingLineClippedEx(from.m_vPos, to.m_vPos, strip);
        startOffset = endOffset;
    }
}
