/*
 * Implements the shared parts of scene nodes: an empty object enumeration by default, the
 * visibility walk of state nodes and the portal record of leaves. The walk marks each node with
 * one of three pass stamps; AdvancePass moves all three on by 3, so stamps from earlier passes
 * read as untested. A leaf found visible notes the smallest portal it was seen through, and outer
 * portals when they are on, for the scene to collect.
 */
#include "Common/scene/SceneNode.h"

#include "Common/scene/Scene.h"
#include "Common/scene/SceneServiceCalls.h"
#include "Common/scene/SubScene.h"

VEK_DEFINE_ABSTRACT_CLASS(SceneNode, BaseCommon, "SceneNode")
VEK_DEFINE_ABSTRACT_CLASS(SceneGraphStateNode, SceneNode, "SceneGraphStateNode")
VEK_DEFINE_ABSTRACT_CLASS(SceneGraphLeaf, SceneGraphStateNode, "SceneGraphLeaf")

MaterialState SceneNode::sm_CurrentMaterialState;
const Matrix3* SceneNode::sm_pCurrentTransform = nullptr;

// The three stamps differ from one another by 1 and each pass adds 3, so a stamp set in an earlier
// pass matches none of the current three.
u32 SceneGraphStateNode::sm_dwInViewState = 1;
u32 SceneGraphStateNode::sm_dwVisibleState = 2;
u32 SceneGraphStateNode::sm_dwOccludedState = 0;

Handle<BaseTarget> SceneNode::ContainObjects(const Class*, ContainCallback, void*, const AxisAlignedBoundingBox*)
{
    return Handle<BaseTarget>();
}

SceneGraphStateNode::SceneGraphStateNode()
    : m_dwVisStamp(0), m_wPlaneMask(0), m_wStateFlags(0), m_dwRootID(0), m_pParent(nullptr), m_pSubScene(nullptr)
{
}

Scene* SceneGraphStateNode::GetScene() const
{
    return m_pSubScene ? m_pSubScene->Parent().Ptr() : nullptr;
}

const Matrix3* SceneGraphStateNode::Transform() const
{
    return m_pSubScene ? m_pSubScene->Transform() : nullptr;
}

void SceneGraphStateNode::SubSceneBounds(const AxisAlignedBoundingBox& local, DualModeBounds& out) const
{
    out.Set(local.m_vecMin, local.m_vecMax);
    if (const Matrix3* m = Transform())
    {
        // A copy is taken because TransformBounds writes its result into out.
        const DualModeBounds box = out;
        box.TransformBounds(*m, out);
    }
}

void SceneGraphStateNode::AdvancePass()
{
    sm_dwInViewState += 3;
    sm_dwVisibleState += 3;
    sm_dwOccludedState += 3;
}

// The walk spreads from the eye's node through children, parents and portals; the stamps keep
// the view test to one per node and pass, and the visiting flag keeps the walk from coming back
// into a node it is inside.
void SceneGraphStateNode::Visibility(SceneNode* from, u32 planeMask)
{
    // Stops when this node's walk is already under way further up the stack or the node was culled
    // earlier in this pass.
    if ((m_wStateFlags & STATE_VISITING) || m_dwVisStamp == sm_dwOccludedState)
        return;
    DualModeBounds bounds;
    CalculateBounds(bounds);
    // The frustum test runs once per pass; the planes the bounds still straddle are kept as the
    // mask for the children.
    if (m_dwVisStamp != sm_dwInViewState && m_dwVisStamp != sm_dwVisibleState)
    {
        unsigned long straddle = 0;
        if (SceneServiceCalls::ViewFrustumNoNear().ViewCullBounds(bounds, &straddle, planeMask))
            m_dwVisStamp = sm_dwOccludedState;
        else
        {
            m_dwVisStamp = sm_dwInViewState;
            m_wPlaneMask = u16(straddle);
        }
    }
    if (m_dwVisStamp != sm_dwOccludedState && Scene::OccluderCull(RootID(), bounds))
        m_dwVisStamp = sm_dwOccludedState;
    m_wStateFlags |= STATE_VISITING;
    // Nodes of the eye's own root skip the portal test; all others must be seen through a portal.
    if (m_dwVisStamp != sm_dwOccludedState &&
        (RootID() == Scene::sm_dwCurrentEyeRootID || !Scene::PortalCull(bounds)))
        VisibilityCheck(from, m_wPlaneMask);
    // The walk climbs to the parent with all six planes (0x3F) unless it came from there.
    if (m_pParent && m_pParent != from)
        m_pParent->Visibility(this, 0x3F);
    m_wStateFlags &= u16(~STATE_VISITING);
}

SceneGraphLeaf::SceneGraphLeaf() : m_LocalBox{Vector3::Zero, Vector3::Zero}, m_pPortalBits(BitVector::New(32, true))
{
}

SceneGraphLeaf::~SceneGraphLeaf()
{
    S_Mem::Free(m_pPortalBits);
}

void SceneGraphLeaf::CalculateBounds(DualModeBounds& out) const
{
    SubSceneBounds(m_LocalBox, out);
}

void SceneGraphLeaf::CalculateBounds(AxisAlignedBoundingBox& out) const
{
    out.Set(m_LocalBox, sm_pCurrentTransform);
}

void SceneGraphLeaf::VisibilityCheck(SceneNode*, u32)
{
    // The portal bits are cleared on the first visible visit of a pass only, so later visits in
    // the same pass add to them.
    if (m_dwVisStamp != sm_dwVisibleState && m_pPortalBits)
        for (int i = 0; i < m_pPortalBits->dwordCount; ++i)
            m_pPortalBits->Words()[i] = 0;
    m_dwVisStamp = sm_dwVisibleState;
    // A visible leaf of root ID 0 turns the current scene's sky on.
    if (RootID() == 0 && Scene::sm_hCurrentVisibilityScene.IsValid())
        Scene::sm_hCurrentVisibilityScene->m_bSkyOn = 1;
    // Leaves of the eye's root, or any leaf while no portal is known (index below 0), record no
    // portal.
    if (RootID() == Scene::sm_dwCurrentEyeRootID || Scene::sm_nSmallestPortal < 0)
        return;
    const bool bOuter = Scene::sm_bOuterPortalsOn && Scene::sm_pOuterPortals;
    // With smallest portal 40 the bits must hold 41; the bit set is word 40 / 32 = 1, bit 40 % 32
    // = 8.
    u32 bits = u32(Scene::sm_nSmallestPortal) + 1;
    if (bOuter && Scene::sm_pOuterPortals->bitCount > bits)
        bits = Scene::sm_pOuterPortals->bitCount;
    if (!m_pPortalBits || m_pPortalBits->bitCount < bits)
        m_pPortalBits = BitVector::Resize(m_pPortalBits, u16(bits), true, true);
    // If the bits could not be grown, nothing is recorded.
    if (!m_pPortalBits || m_pPortalBits->bitCount < bits)
        return;
    if (bOuter)
        m_pPortalBits->Set(Scene::sm_pOuterPortals);
    m_pPortalBits->Words()[Scene::sm_nSmallestPortal / 32] |= 1u << (Scene::sm_nSmallestPortal % 32);
    if (RootIdx() == 0 && m_pSubScene && Scene::sm_dwCurrentEyeRootID >> 16 == m_pSubScene->m_wSceneIdx)
        Scene::AccumulateOuterPortals();
}
