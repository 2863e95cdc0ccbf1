/*
 * Implements condition components that either hand evaluation on with NextComponent or reject it.
 * Apart from that, only the anchor test's rejection note changes anything. The material test reads
 * the next anchor's surface layers, and the message test evaluates a scripted condition for the
 * actor. The error test reads rejection codes already stored on the list context. The anchor test
 * checks the current anchor during evaluation and the next one in PostReject. The state-history
 * test decides in PreReject from the actor's ring of recent states.
 */
#include "Common/actor/ComponentCondition.h"

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/Evaluator.h"
#include "Common/anim/ExtraAnim.h"
#include "Common/anim/MotionRecords.h"
#include "Common/effects/ContactMaterial.h"
#include "Common/effects/MaterialEffect.h"
#include "Common/object/Var.h"

VEK_DEFINE_CLASS(ComponentMaterial, Component, ComponentClassID::kMaterial, "Material Test")
VEK_DEFINE_CLASS(ComponentMessage, Component, ComponentClassID::kMessage, "Message Test")
VEK_DEFINE_CLASS(ComponentError, Component, ComponentClassID::kError, "XXX EXPT Error Test")
VEK_DEFINE_CLASS(ComponentAnchor, Component, ComponentClassID::kAnchor, "Anchor Test")
VEK_DEFINE_CLASS(ComponentStateHistory, Component, ComponentClassID::kStateHistory, "State History Test")
VEK_DEFINE_CLASS(ComponentEvent, Component, ComponentClassID::kEvent, "XXX EXPT Event Test")

namespace
{
// Project versions that change the records.
constexpr u16 kMaterialExclusions = 44;
constexpr u16 kHistoryMode = 69;
constexpr u16 kCondition = 71;
constexpr u16 kAnchorTests = 88;
constexpr u16 kHistoryTestFlags = 99;
// The fewest bytes a stored item takes: an error code and its flags; a history test's flags and
// element count.
constexpr u32 kCodeItemBytes = 4 + 1;
constexpr u32 kHistoryTestBytes = 1 + 4;
// What a missing contact counts as: standing on something, riding on nothing.
const ActorAnchor kNoAnchor(-1, -1);
} // namespace

// ---------------------------------------------------------------------------------------------
// Material

void ComponentMaterial::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_AnyOf.Serialize(ar);
    if (ar.Version() < kMaterialExclusions)
        return;
    m_NoneOf.Serialize(ar);
    m_AllOf.Serialize(ar);
}

bool ComponentMaterial::MaterialMask(const ActorAnchor& anchor, u32& dwMask)
{
    const ResourceHandle hTable = MaterialEffect::Get();
    const auto* pTable = hTable.IsValid() ? dynamic_cast<const MaterialEffect*>(hTable.m_pResource->Lock()) : nullptr;
    dwMask = 0;
    bool bCounted = false;
    // Walks the layers from last to first and ORs their class bits together. A layer is skipped
    // when its material is unreadable or non-collidable, or when its effect class lies outside the
    // table. A missing table skips the loop entirely, so the answer is false.
    for (int i = anchor.m_aLayers.Count() - 1; i >= 0 && pTable; --i)
    {
        ContactMaterial material;
        if (!ContactMaterial::Read(anchor.m_aLayers[i].m_hMaterial, material) || material.m_bNotCollidable ||
            material.m_iEffectClass >= pTable->m_aClasses.Count())
            continue;
        dwMask |= pTable->m_aClasses[material.m_iEffectClass].m_Flags.m_dwFlags;
        bCounted = true;
    }
    return bCounted;
}

EvalResult ComponentMaterial::Evaluate(ComponentListContext& clc) const
{
    const ActorAnchor* pNext = clc.CalcNAEAnchor(false);
    u32 dwMask = 0;
    if (!pNext || !MaterialMask(*pNext, dwMask))
        return EVAL_REJECTED;
    const u32 dwAll = m_AllOf.m_dwFlags;
    // Example: mask 0x6 passes any-of 0x2, none-of 0x8 and all-of 0x4, but fails the default
    // any-of 0x1; an all-of of 0 never fails.
    if (!(dwMask & m_AnyOf.m_dwFlags) || (dwMask & m_NoneOf.m_dwFlags) || (dwMask & dwAll) != dwAll)
        return EVAL_REJECTED;
    return NextComponent(clc);
}

// ---------------------------------------------------------------------------------------------
// Message

ComponentMessage::ComponentMessage(const ComponentMessage& other)
    : Component(other), m_pCondition(other.m_pCondition ? other.m_pCondition->Clone() : nullptr)
{
}

// Deletes the owned condition; the copy constructor clones it, so each copy deletes only its own.
ComponentMessage::~ComponentMessage()
{
    delete m_pCondition;
}

void ComponentMessage::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    // Before version 71 nothing is read and the condition is left as it was.
    if (ar.Version() >= kCondition)
        SerializeVar(m_pCondition, ar);
}

EvalResult ComponentMessage::Evaluate(ComponentListContext& clc) const
{
    if (!m_pCondition)
        return NextComponent(clc);
    const TransListContext* pTLC = clc.GetTLC();
    // Without a list context the condition is evaluated with an empty actor handle.
    const Handle<BaseObject> hActor = pTLC ? Handle<BaseObject>(pTLC->m_hActor) : Handle<BaseObject>();
    return EvaluateVar(m_pCondition, hActor) ? NextComponent(clc) : EVAL_REJECTED;
}

// ---------------------------------------------------------------------------------------------
// Error

void ComponentError::CodeItem::Serialize(Archive& ar)
{
    ar.Serialize(m_iCode);
    m_ItemFlags.Serialize(ar);
}

void ComponentError::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_Mode.Serialize(ar);
    SerializeComponentArray(ar, m_aItems, kCodeItemBytes, [](Archive& a, CodeItem& item) { item.Serialize(a); });
}

EvalResult ComponentError::Evaluate(ComponentListContext& clc) const
{
    const TransListContext* pTLC = clc.GetTLC();
    for (int i = 0; i < m_aItems.Count(); ++i)
    {
        const CodeItem& item = m_aItems[i];
        bool bNoted = false;
        // Codes are compared as u32, so an item code of -1 matches only a stored 0xFFFFFFFF.
        // Without a list context nothing matches and the mode decides.
        for (int k = 0; pTLC && k < pTLC->m_aiRejections.Count() && !bNoted; ++k)
            bNoted = pTLC->m_aiRejections[k] == u32(item.m_iCode);
        if (bNoted)
            return item.m_ItemFlags.TestFlags(CodeItem::PASS_ON_MATCH) ? NextComponent(clc) : EVAL_REJECTED;
    }
    return m_Mode.TestFlags(PASS_WITHOUT_MATCH) ? NextComponent(clc) : EVAL_REJECTED;
}

// ---------------------------------------------------------------------------------------------
// Anchor

void ComponentAnchor::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    if (ar.Version() >= kAnchorTests)
    {
        m_Tests.Serialize(ar);
        return;
    }
    // Before version 88 the tests were one byte holding m_Tests shifted right by two. Loading
    // turns b = 3 into 0x0D, which is TEST_CURRENT plus both support tests, and never sets
    // TEST_NEXT. Saving in that form drops bits 0 and 1 and any bits above 0x3FF.
    u8 b = u8(m_Tests.m_dwFlags >> 2);
    ar.Serialize(b);
    if (ar.IsLoading())
        m_Tests = Flags16(u16(b * 4 + 1));
}

EvalResult ComponentAnchor::TestAnchor(const ActorAnchor* pOther, const ActorAnchor* pTested) const
{
    const ActorAnchor& tested = pTested ? *pTested : kNoAnchor;
    const ActorAnchor& other = pOther ? *pOther : kNoAnchor;
    const auto fails = [this](u16 wTest) { return m_Tests.TestFlag(wTest); };
    // A pair applies only when m_Tests passes TestFlag for both of its bits together; then the bit
    // matching the tested contact's state decides whether it fails.
    if (fails(FAIL_SUPPORTED | FAIL_UNSUPPORTED) &&
        fails(tested.m_Flags.TestFlag(ActorAnchor::UNSUPPORTED) ? FAIL_UNSUPPORTED : FAIL_SUPPORTED))
        return kFail;
    if (fails(FAIL_LINKED | FAIL_UNLINKED) && fails(tested.m_Flags.TestFlag(ActorAnchor::LINKED) ? FAIL_LINKED : FAIL_UNLINKED))
        return kFail;
    if (!fails(FAIL_MOVES_WITH | FAIL_MOVES_APART))
        return kPass;
    // CheckMovableMatch between the tested and the other contact selects FAIL_MOVES_WITH when they
    // move together and FAIL_MOVES_APART otherwise.
    return fails(tested.CheckMovableMatch(other) ? FAIL_MOVES_WITH : FAIL_MOVES_APART) ? kFail : kPass;
}

EvalResult ComponentAnchor::Evaluate(ComponentListContext& clc) const
{
    if (m_Tests.TestFlag(TEST_CURRENT))
    {
        // The current anchor is tested against the previous one, and the failure code kFail is
        // passed to AddRejection.
        const EvalResult r = TestAnchor(clc.m_pPrevAnchor, clc.m_pCAEAnchor);
        if (r == kFail)
        {
            if (TransListContext* pTLC = clc.GetTLC())
                pTLC->AddRejection(u32(r), GetClassID());
            return EVAL_REJECTED;
        }
    }
    return NextComponent(clc);
}

bool ComponentAnchor::PostReject(ComponentListContext& clc) const
{
    // True only when TEST_NEXT is set and the computed next anchor fails against the current one.
    return m_Tests.TestFlag(TEST_NEXT) && TestAnchor(clc.m_pCAEAnchor, clc.CalcNAEAnchor(false)) == kFail;
}

// ---------------------------------------------------------------------------------------------
// State history

bool ComponentStateHistory::StateHistoryTest::Match(const s16* pHistory, int iLatest) const
{
    constexpr int n = Actor::kStateHistory;
    const bool bIgnoreMirror = m_TestFlags.TestFlags(IGNORE_MIRROR) != 0;
    for (int k = 0; k < m_aiElements.Count(); ++k)
    {
        const s16 element = m_aiElements[k];
        if (element < 0)
            continue;
        // The double modulo wraps negative offsets into the ring: with n = 8, iLatest = 1 and k =
        // 3, (-2 % 8 + 8) % 8 = 6. Elements at k of n or more wrap round to the same entries
        // again.
        const s16 entry = pHistory[((iLatest - k) % n + n) % n];
        // With IGNORE_MIRROR both sides get the mirrored bit ORed in, so a state entered mirrored
        // equals the same state entered plain.
        const bool bSame = bIgnoreMirror ? (element | Actor::kHistoryMirrored) == (entry | Actor::kHistoryMirrored)
                                         : element == entry;
        if (!bSame)
            return false;
    }
    return true;
}

void ComponentStateHistory::StateHistoryTest::Serialize(Archive& ar)
{
    m_TestFlags.Serialize(ar);
    if (ar.IsLoading() && ar.Version() < kHistoryTestFlags)
        m_TestFlags.SetFlags(ACCEPT_ON_MATCH);
    SerializeComponentArray(ar, m_aiElements, sizeof(s16), [](Archive& a, s16& e) { a.Serialize(e); });
}

void ComponentStateHistory::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    if (ar.Version() >= kHistoryMode)
        m_Mode.Serialize(ar);
    SerializeComponentArray(ar, m_aTests, kHistoryTestBytes, [](Archive& a, StateHistoryTest& t) { t.Serialize(a); });
}

bool ComponentStateHistory::PreReject(ComponentListContext& clc) const
{
    const TransListContext* pTLC = clc.GetTLC();
    const Actor* pActor = pTLC ? pTLC->m_hActor.Ptr() : nullptr;
    // With no actor, no test can run and the mode alone decides; true means the transition is not
    // accepted.
    if (!pActor)
        return !m_Mode.TestFlags(ACCEPT_WITHOUT_MATCH);
    // The first matching test decides and rejects unless its ACCEPT_ON_MATCH bit is set; later
    // tests are not tried.
    for (int i = 0; i < m_aTests.Count(); ++i)
        if (m_aTests[i].Match(pActor->m_aiStateHistory, pActor->m_iLatestStateHistory))
            return !m_aTests[i].m_TestFlags.TestFlags(StateHistoryTest::ACCEPT_ON_MATCH);
    return !m_Mode.TestFlags(ACCEPT_WITHOUT_MATCH);
}
