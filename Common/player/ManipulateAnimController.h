#pragma once
// ManipulateAnimController (2039): plays the synchronised manipulation animations of an object
// (levers, doors, pushed blocks). For now it keeps the manipulation asked for; the animations
// come with the player subsystem's manipulation.

#include "Common/object/BaseController.h"

class BaseObject;

class ManipulateAnimController : public BaseController
{
    VEK_DECLARE_CLASS(ManipulateAnimController)

    ManipulateAnimController() : m_iManipulate(-1), m_iAnim(-1) {}

    // Starts manipulation animation (a, b) on the object, giving it its controller first when it
    // has none.
    static void PlayManipulate(Handle<BaseObject> obj, int a, int b);

    s32 m_iManipulate; // the manipulation last asked for
    s32 m_iAnim;
};
