#pragma once
// Ring icon sections: the 64 looks of the menu's 3D icons, read from the item file. A section
// names a skeleton of the animation project, one of its mesh sets and two of its animations: the
// in animation (the icon comes into view) and the out animation (it goes away); -1 for none. Item
// definitions refer to sections by number; the menu uses 0 (the centre icon's in and out
// movements), 41 and 42 (quantity spikes), 43 and 44 (empty and filled counters), 45 and 46 (the
// bases under ring and centre entries) and 48 (the arrow).

#include "Common/base/Types.h"
#include "Common/object/Handle.h"

class Archive;
class MenuObject;

class MenuRingIconSection
{
public:
    static constexpr int kSections = 64;
    // The sections the menu uses for its own icons.
    enum : int
    {
        kCentre = 0,        // its in and out animations run on the centre entry's base
        kSpikeStart = 41,   // the ends of a quantity entry's counter arc
        kSpikeEnd = 42,
        kEmptyCounter = 43, // a counter above the current quantity
        kFullCounter = 44,  // a counter within it
        kRingBase = 45,     // the base under a ring entry
        kCentreBase = 46,   // the base under the centre entry
        kArrow = 48,        // the selection arrow
    };

    // The four numbers as u32, in order.
    void Serialize(Archive& ar);
    // Makes the icon show this section, standing at the end of its in animation. A section
    // whose skeleton or mesh set the project lacks gives no look (reported the first time).
    void SetIcon(Handle<MenuObject> icon) const;
    // Plays the in (out) animation on the icon from its start; nothing for a section without one.
    void RunInAnimation(Handle<MenuObject> icon) const;
    void RunOutAnimation(Handle<MenuObject> icon) const;

    // Every section back to none (all -1).
    static void ResetAll();

    s32 m_iSkeleton = -1;
    s32 m_iMeshSet = -1;
    s32 m_iInAnimation = -1;
    s32 m_iOutAnimation = -1;
    mutable bool m_bReported = false;

    static MenuRingIconSection m_ActualList[kSections];
    static MenuRingIconSection* const m_List;
};
