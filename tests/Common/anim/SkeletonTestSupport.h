#pragma once
// Skeleton records made by hand, field by field, as a project of a chosen version stores them.

#include "tests/Common/anim/AnimTestSupport.h"

namespace animtest
{
// What a hand-made skeleton record holds besides its defaults.
struct Knobs
{
    u32 record = 16;
    u32 boneVersion = 1;
    u32 meshVersion = 4;
    bool vocalSet = false;
    u32 interruption = 0; // class ID of one entry; 0 no list
    Rec interruptionBody{}; // the bytes after its class ID
    u32 component = 0;    // with a class ID, one state (record version 17) whose list holds it
    Rec componentBody{};    // the bytes after its class ID
    u32 pacInfo = 0;      // class ID of one info; 0 none
    s16 torsoBone = -1;   // with 0 or more (and no pacInfo), a torso-twist info turning from that bone
    u32 targetPoint = 0xFFFF0000; // the target reference point (upper 16 bits; -1 the first anchor point)
    u16 lookAtBone = 1;
};

// A skeleton record, "Hero", as a project of the version stores it: one anchor point on bone 1,
// look-at on bone 1, bones 0 (root) and 1, one bone set, one mesh set.
inline Rec HeroRecord(u16 v, const Knobs& k = {})
{
    Rec r;
    r.U32(k.record).U32(0x11).Append(Rec().U8('H').U8('e').U8('r').U8('o').Zeros(36));
    r.U32(1).F32s({1, 2, 3}).S16(1).U16(0x40);
    if (v >= 18)
        r.Zeros(40);
    if (v >= 42)
        r.U16(5);
    r.U32(0).F32s({0, 7, 0}).U16(k.lookAtBone).U32(1234);
    r.U32(2);
    for (s16 i = 0; i < 2; ++i)
    {
        r.U32(i ? 1 : k.boneVersion).U16(3).S16(i).S16(i - 1).S16(-1).S16(i ? -1 : 1).U16(u16(i)).S16(i);
        if (v >= 93)
            r.S16(-1);
    }
    r.U32(1).Zeros(40).U32(2).F32s({0, 0, 0, 0, 0, 0, 1}).F32s({0, 1, 0, 0, 0, 0, 1}).U32(0);
    if (v >= 60)
        r.F32s({1, 2, 1});
    r.U32(0).U32(k.component ? 1 : 0); // animations, states
    if (k.component)
        r.U32(17).U16(0).U16(0).Zeros(40).U32(0).U32(0).S16(-1).S16(-1).U16(0).U32(1).U32(k.component).Append(
            k.componentBody);
    r.U32(1).U32(k.meshVersion).Zeros(40).U32(0).U16(0).U16(1).U16(3); // mesh sets
    r.U32(0).U32(0).U32(0).U16(1).U16(2);                              // names, maps, counts
    r.U32(k.pacInfo || k.torsoBone >= 0 ? 1 : 0);
    if (k.pacInfo)
        r.U32(k.pacInfo);
    else if (k.torsoBone >= 0)
        r.U32(2532).S16(0).S16(1).F32s({0, 0, 0}).S16(k.torsoBone);
    r.U32(0).U32(0); // material effects
    if (k.record >= 16)
        r.U32(0);
    if (v >= 65)
    {
        r.U32(0).U32(k.vocalSet ? 1 : 0);
        if (k.vocalSet)
            r.Zeros(40);
        if (k.vocalSet && v >= 104)
            r.U32(0);
    }
    if (v >= 68)
        r.U32(1).Zeros(40).U16(7);
    if (v >= 78)
        r.S16(0).S16(0);
    if (v >= 96)
        r.U32(k.targetPoint);
    if (v >= 102)
        r.F32(300);
    if (v >= 89)
    {
        r.U32(k.interruption ? 1 : 0);
        if (k.interruption)
            r.Zeros(40).U32(1).U32(k.interruption).Append(k.interruptionBody);
    }
    if (v >= 93)
        r.U32(0).U32(0);
    if (v >= 106)
        r.U32(0);
    return r;
}

// A project payload of that one record.
inline Rec OneHero(u16 v, const Knobs& k = {})
{
    return Rec().U32(1).Append(HeroRecord(v, k));
}
}
