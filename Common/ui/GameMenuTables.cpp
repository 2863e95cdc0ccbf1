/*
 * Builds the menu's constant tables: the main list, one order list per companion and a shared
 * list, each wrapped with its row count, plus the GUID lookup for the menu's entities. Rows are
 * made through Row, which leaves the icon and value empty, and Order, which makes an action row
 * whose p1 is the entity and p2 the action. A row's subData indexes g_menuTables, so the order of
 * that array is what links a main-list row to its list of orders.
 */
#include "Common/ui/GameMenuTables.h"

#include <iterator>

namespace GameMenu
{
namespace
{
// The p0 of rows that name no entity; UPDATER_Avail is the updater that reads p0 as an entity.
constexpr u32 kNone = 0;

constexpr MenuData Row(const char* text, MenuUpdater updater, u32 p0 = 0, MenuSelector selector = SELECTOR_Null,
                       u32 p1 = 0, u32 p2 = 0, int subData = 0)
{
    return MenuData{MENUICON_NoIcon, nullptr, text, updater, p0, selector, p1, p2, subData};
}

// An order row of an entity's list.
constexpr MenuData Order(const char* text, Entities e, MenuAction action, MenuUpdater updater = UPDATER_Null)
{
    // Order rows leave p0 empty and are enabled by their updater, UPDATER_Null unless given, so
    // they show unless marked UPDATER_Disable.
    return Row(text, updater, kNone, SELECTOR_Action, e, action);
}

// The Mirel, Sabeth, Dorrick and Bosun rows open tables 1 to 4, and the Bosun row opens the crew's
// table, whose orders go to ENTITY_Bosun. Crew and All carry a subData too but are disabled by
// UPDATER_Disable.
constexpr MenuData g_menuData[] = {
    Row("Hand To Hand", UPDATER_NotFighting, kNone, SELECTOR_Fight, 1, 0),
    Row("Sword", UPDATER_Disable),
    Row("Pistol", UPDATER_Disable),
    Row("Put Away", UPDATER_Fighting, kNone, SELECTOR_Fight, 0, 0),
    Row("Mirel", UPDATER_Avail, ENTITY_Mirel, SELECTOR_Null, 0, 0, 1),
    Row("Sabeth", UPDATER_Avail, ENTITY_Sabeth, SELECTOR_Null, 0, 0, 2),
    Row("Dorrick", UPDATER_Avail, ENTITY_Dorrick, SELECTOR_Null, 0, 0, 3),
    Row("Bosun", UPDATER_Avail, ENTITY_Bosun, SELECTOR_Null, 0, 0, 4),
    Row("Crew", UPDATER_Disable, kNone, SELECTOR_Null, 0, 0, 4),
    Row("All", UPDATER_Disable, kNone, SELECTOR_Null, 0, 0, 5),
    Row("MushroomA", UPDATER_Disable),
    Row("MushroomB", UPDATER_Disable),
    Row("Mirel's Berries", UPDATER_Disable),
    Row("Super Strength", UPDATER_Disable),
};

constexpr MenuData g_menuData_Mirel[] = {
    Order("Go", ENTITY_Mirel, ACTION_Go),
    Order("Follow", ENTITY_Mirel, ACTION_Follow),
    Order("Use", ENTITY_Mirel, ACTION_Use),
    Order("Throw", ENTITY_Mirel, ACTION_Throw),
    Order("Jump To Me", ENTITY_Mirel, ACTION_JumpToMe),
    Order("Heal", ENTITY_Mirel, ACTION_Heal),
    Order("Light", ENTITY_Mirel, ACTION_Light),
    Order("Mix collections sets", ENTITY_Mirel, ACTION_MixCollectionSets),
};

constexpr MenuData g_menuData_Sabeth[] = {
    Order("Go", ENTITY_Sabeth, ACTION_Go),
    Order("Follow", ENTITY_Sabeth, ACTION_Follow),
    Order("Use", ENTITY_Sabeth, ACTION_Use),
    Order("Jump To Me", ENTITY_Sabeth, ACTION_JumpToMe),
    Order("Defensive", ENTITY_Sabeth, ACTION_Defensive, UPDATER_Disable),
    Order("Offensive", ENTITY_Sabeth, ACTION_Offensive, UPDATER_Disable),
    Order("Attack", ENTITY_Sabeth, ACTION_Attack),
    Order("Catch", ENTITY_Sabeth, ACTION_Catch),
};

constexpr MenuData g_menuData_Dorrick[] = {
    Order("Go", ENTITY_Dorrick, ACTION_Go),
    Order("Follow", ENTITY_Dorrick, ACTION_Follow),
    Order("Use", ENTITY_Dorrick, ACTION_Use),
    Order("Jump On", ENTITY_Dorrick, ACTION_JumpOn),
    Order("Throw", ENTITY_Dorrick, ACTION_Throw),
};

// The crew's orders go to the bosun.
constexpr MenuData g_menuData_Crew[] = {
    Order("Go", ENTITY_Bosun, ACTION_Go),
    Order("Follow", ENTITY_Bosun, ACTION_Follow),
    Order("Use", ENTITY_Bosun, ACTION_Use),
    Order("Defensive", ENTITY_Bosun, ACTION_Defensive, UPDATER_Disable),
    Order("Offensive", ENTITY_Bosun, ACTION_Offensive, UPDATER_Disable),
};

// These rows take Row's default selector, SELECTOR_Null, so they are always enabled and choosing
// one does nothing.
constexpr MenuData g_menuData_All[] = {
    Row("Go", UPDATER_Null),
    Row("Follow", UPDATER_Null),
    Row("Use", UPDATER_Null),
};

// Each entity's GUID as VEK_GUID::Set takes it.
constexpr u32 g_guids[ENTITY_Count][4] = {
    {0xe6047e3d, 0xf0fd4692, 0x838ebad5, 0x9785e6c4}, {0xc23a3a2c, 0xa1214b2c, 0xbbdf682b, 0xbfbfa377},
    {0x2491f902, 0x86784c0c, 0x97f581b2, 0x70c6d801}, {0x891bcb35, 0xc4984f4b, 0x901340b9, 0x82492ff3},
    {0xc2ebd91c, 0xa01f4599, 0xb8bbdf9d, 0x3d2d4e90}, {0x0297902a, 0x8e64482a, 0x90be4941, 0x751b24d5},
    {0x593e16fd, 0xc9ca4e6f, 0x9d2bde38, 0xede8c897},
};

// The count comes from the array's type, so adding or removing a row needs no count kept by hand.
template <size_t N>
constexpr MenuTable Table(const MenuData (&rows)[N])
{
    return MenuTable{rows, int(N)};
}
}

// Indexed by a row's subData and by the menu's current table: reordering these entries changes
// which list each main-list row opens.
const MenuTable g_menuTables[kMenuTables] = {Table(g_menuData),        Table(g_menuData_Mirel), Table(g_menuData_Sabeth),
                                             Table(g_menuData_Dorrick), Table(g_menuData_Crew),  Table(g_menuData_All)};

VEK_GUID EntityGuid(Entities e)
{
    VEK_GUID guid{};
    // An entity at or past ENTITY_Count leaves the GUID as default-constructed.
    if (e < ENTITY_Count)
        guid.Set(g_guids[e][0], g_guids[e][1], g_guids[e][2], g_guids[e][3]);
    return guid;
}
}
