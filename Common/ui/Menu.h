#pragma once
// The 3D ring menu: the front end (kind 0) and the in-game menu (kind 1), built on the menu
// scene. For now only the menu scene is real: it is made and registered with the game, the
// menu's level is loaded into it, and the kind of menu asked for and the menus' owner are
// remembered; the menu object with its pages, items and callbacks comes with the user interface.

#include "Common/object/Handle.h"

class Entity;
class Scene;

// What the menu asks of the game that keeps the scenes: the game derives from it.
class MenuSceneHost
{
public:
    // Keeps scene under name; its index.
    virtual int AddScene(Handle<Scene> scene, const char* name) = 0;
    // The index of the menu scene, or -1.
    virtual int MenuScene() const = 0;
    virtual void SetMenuScene(int index) = 0;

protected:
    ~MenuSceneHost() = default;
};

class Menu
{
public:
    static constexpr int kNone = -1;
    static constexpr int kFrontEnd = 0;
    static constexpr int kInGame = 1;

    // At system start: makes the menu scene, named "Menu", in host the first time.
    static void PreInit(MenuSceneHost& host);
    // Loads "Game Saves\menu.GCX" under the scene folder into scene.
    static void LoadMenuScene(Handle<Scene> scene);
    // Builds the menu of the given kind on scene.
    static void Create(Handle<Scene> scene, int kind);
    // Lets the menu go, and its owner.
    static void Cleanup();

    // The entity whose party the menus command (the player's character); kept told by the
    // player's controller.
    static Handle<Entity> MenuOwner();
    static void SetMenuOwner(Handle<Entity> owner);

    static int sm_nKind; // the menu built, or kNone
    static Handle<Entity> m_hMenuOwner;
};

class MenuItem
{
public:
    // Reads (false) or writes the menu item texts "\MenuItemText.txmi". Not read yet: false.
    static bool SerializeText(bool write);
};
