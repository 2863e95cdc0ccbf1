#pragma once
// A callable script method as data (resource class 8011, chunk "METD"): its name, parameters
// and result type. Methods live in the directory's tree of their class; no method is loaded at
// start-up and no such tree is made, so method names read with levels give null handles.

#include "Common/resource/Resource.h"
#include "Common/resource/Script.h"

class ScriptCallMethod : public BaseSubFunction, public Resource
{
    VEK_DECLARE_CLASS(ScriptCallMethod)

    static constexpr u32 kClassID = 8011;

    // The payload: a "METD" chunk holding the function record. The chunk's version rules the
    // declarations inside it; a foreign chunk is skipped and the method stays empty.
    void Serialize(Archive& ar) override;
    // Frees the function part, then unloads.
    void Discard() override;

    // Start-up hook: no script method is loaded at start-up, so it does nothing.
    static void PreInit();
};
