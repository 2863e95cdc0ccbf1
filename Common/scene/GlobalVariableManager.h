#pragma once
// The scene's global script variables (plug-in slot 1 of every scene). They are stored with
// levels and saved games and kept; nothing reads them. A saved game stores them, stores an empty
// list, or adds its list to the present one, as the archive's flags say.

#include "Common/base/Array.h"
#include "Common/object/ScriptVariable.h"
#include "Common/scene/SceneExtra.h"

class GlobalVariable
{
public:
    virtual ~GlobalVariable() = default;
    // Old name field, u32 kind, then the value's own form. A kind of 0 is a variable without a
    // value (nothing follows); a kind without a class fails the archive.
    virtual void Serialize(Archive& ar);

    Handle<VarGeneral> m_hValue;
};

class GlobalVariableManager : public SceneExtra
{
public:
    static constexpr int kSlot = 1;

    explicit GlobalVariableManager(Handle<Scene> hScene) : SceneExtra(hScene) {}

    // Nothing with NoSceneExtras; an empty list when writing with EmptyGlobalVariables; the
    // variables read appended to the present ones with AddGlobalVariables; else the list.
    void Serialize(Archive& ar) override;

    ReAllocArray<GlobalVariable> m_aVariables;

private:
    void AppendVariables(Archive& ar);
};
