#pragma once
// The in-game command menu's built-in tables: the main list (fighting, the companions, the
// items) and one list of orders per companion, with the companions known by the GUIDs of their
// level objects. Each row says when it is enabled (its updater) and what choosing it does (its
// selector); a row may open another table instead.

#include "Common/base/Guid.h"
#include "Common/base/Types.h"

namespace GameMenu
{
// The characters the menu knows; ENTITY_Tovin is the player character.
enum Entities : u8
{
    ENTITY_Tovin,
    ENTITY_Mirel,
    ENTITY_Sabeth,
    ENTITY_Dorrick,
    ENTITY_Bosun,
    ENTITY_CrewA,
    ENTITY_CrewB,
    ENTITY_Count,
};

// No row shows an icon or a value.
enum MenuIcon : u16
{
    MENUICON_NoValue = 0,
    MENUICON_NoIcon = 0,
    MENUICON_Value = 1000,
};

// When a row is enabled.
enum MenuUpdater : u8
{
    UPDATER_Null,        // always
    UPDATER_Disable,     // never
    UPDATER_Enable,      // always
    UPDATER_Avail,       // while entity p0 is in the player's group
    UPDATER_Fighting,    // while the player's fighting attribute is set
    UPDATER_NotFighting, // while it is clear
};

// What choosing a row does.
enum MenuSelector : u8
{
    SELECTOR_Action, // action p2 with entity p1
    SELECTOR_Null,   // nothing
    SELECTOR_Fight,  // the fighting attribute set (p1 1) or cleared (p1 0)
};

// The actions of the order lists (a row's p2).
enum MenuAction : u32
{
    ACTION_Go = 1,
    ACTION_Follow,
    ACTION_Use,
    ACTION_Throw,
    ACTION_JumpToMe,
    ACTION_Heal,
    ACTION_Light,
    ACTION_MixCollectionSets,
    ACTION_Defensive,
    ACTION_Offensive,
    ACTION_Attack,
    ACTION_Catch,
    ACTION_JumpOn,
};

struct MenuData
{
    MenuIcon icon;
    int* value;
    const char* text;
    MenuUpdater updater;
    u32 p0;
    MenuSelector selector;
    u32 p1, p2;
    int subData; // the table this row opens; 0 for none
};

struct MenuTable
{
    const MenuData* rows;
    int count;
};

// The tables in menu order: 0 the main list, then Mirel's, Sabeth's, Dorrick's, the crew's and
// everyone's orders.
constexpr int kMenuTables = 6;
extern const MenuTable g_menuTables[kMenuTables];

// The GUID of an entity's level object; the null GUID for ENTITY_Count and beyond.
VEK_GUID EntityGuid(Entities e);
}
