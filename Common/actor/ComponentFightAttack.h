#pragma once
// The attack: a transition that strikes accepts only when the opponents one of its moves needs
// stand in the move's sectors (directions and ranges around the actor). The move's first sector
// may aim it: the actor turns so that the sector's centre points at the nearest opponent in it.
// Once the whole chain has passed, each chosen opponent's body must lie in a height band the
// attack can hit; when the action is built every chosen actor learns of the attack through an
// assault that lasts until the attacker's next anchor event, carrying the defence it calls for.

#include "Common/actor/Component.h"
#include "Common/math/Vector.h"

class ActorEventData;
class ComponentFightAttackContext;
struct Opponent;

class ComponentFightAttack : public Component
{
    VEK_DECLARE_CLASS(ComponentFightAttack)

    // m_AttackFlags: which opponents count, by the sign of their index and by their class.
    enum : u8
    {
        SKIP_UNINDEXED = 0x1, // opponents whose index is negative
        SKIP_INDEXED = 0x2,   // opponents whose index is 0 or more
        // Either bit makes the class filter too: an actor is skipped when the flags hold 0x2 or
        // 0x4, any other entity when they hold 0x1 or 0x4.
        CLASS_FILTER = 0x4 | 0x8,
    };

    struct AttackSector
    {
        // m_SectorFlags.
        enum : u8
        {
            AIM = 0x1,         // on a move's first sector: turn to the nearest opponent in it
            UPPER_BAND = 0x2,  // the attack hits the upper height band
            LOWER_BAND = 0x4,  // ... and the lower one
            EVERY_ONE = 0x8,   // take every opponent in the sector, not only m_nCount
            LOCKON_ONLY = 0x10, // only the lock-on target counts
        };

        // Flags, count, angle, width, farthest and nearest range: 18 bytes.
        void Serialize(Archive& ar);

        Flags8 m_SectorFlags{UPPER_BAND | LOWER_BAND};
        s8 m_nCount = 1;            // opponents required
        f32 m_fAngle = 0.0f;        // centre, radians from the facing (subtracted from its yaw)
        f32 m_fWidth = 1.5707964f;  // full opening, radians
        f32 m_fMaxRange = 200.0f;
        f32 m_fMinRange = 0.0f;
    };

    struct AttackMove
    {
        // From project version 142 the sectors; older projects store two words, read and dropped.
        void Serialize(Archive& ar);

        ReAllocArray<AttackSector> m_aSectors; // all must hold their opponents
    };

    // First segment only, never nested.
    ComponentFightAttack();
    // Base record; from project version 91 the moves; from 132 the flags.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentFightAttack(*this); }
    // The first move whose sectors hold their opponents, the direction aimed and the opponents
    // named (data kind 11) for the rest of the chain; a move whose chain fails gives way to the
    // next. Rejects without opponents in range.
    EvalResult Evaluate(ComponentListContext& clc) const override;
    // The height check once the chain has passed: true vetoes.
    bool PostReject(ComponentListContext& clc) const override;
    // Every chosen opponent that is an actor is assaulted until the attacker's next anchor event.
    void Build(ComponentListContext& clc, ActorEventAction& action) const override;

    // Fills the context's sectors and nominated list for the move; false when a sector lacks
    // its opponents.
    bool CheckForOpponents(const AttackMove& move, f32 fYaw, bool bMirrored, const ReAllocArray<Opponent>& aOpponents,
                           ComponentFightAttackContext& ctx) const;
    // The first opponent from iStart on that stands in the sector and is not in aiNominated
    // (when given); -1 when none does.
    int CheckForOpponentInSector(const AttackSector& sector, f32 fYaw, bool bMirrored,
                                 const ReAllocArray<Opponent>& aOpponents, const ReAllocArray<int>* paiNominated,
                                 int iStart) const;

    Flags8 m_AttackFlags{0};
    ReAllocArray<AttackMove> m_aMoves; // the alternatives, tried in order

private:
    ComponentFightAttack(const ComponentFightAttack&) = default;
    // The component's own filter of an opponent (index sign, then class).
    bool Skips(const Opponent& o) const;
    // The rest of the chain with the context's move: the direction turned to the yaw and its
    // opponents named; the direction is restored when it rejects.
    EvalResult TryMove(ComponentListContext& clc, ComponentFightAttackContext& ctx, f32 fYaw) const;
};

// The attack's scratch while the rest of its chain is evaluated: read by its height check and its
// build step.
class ComponentFightAttackContext : public ComponentContext
{
public:
    struct SectorData
    {
        ReAllocArray<int> m_aiOpponents; // chosen in this sector
        u8 m_nDefendStrategy = 0;        // 0 to 3, written by the height check
    };

    explicit ComponentFightAttackContext(ComponentListContext& clc) : ComponentContext(clc) {}
    u32 GetComponentClassID() const override { return ComponentClassID::kFightAttack; }

    int m_iMove = 0;
    ReAllocArray<SectorData> m_aSectors; // one per sector of the move
    ReAllocArray<int> m_aiNominated;     // every opponent chosen for the move, in order
    ReAllocArray<ActorEventData*> m_apData; // the data events linked into the chain
};
