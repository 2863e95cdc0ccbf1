#pragma once
// VolumeBoxData: the volume boxes' plug-in of every scene (slot 0). The boxes keep everything in
// their own records, so it holds only the plug-in base and stores nothing with the level.

#include "Common/scene/SceneExtra.h"

class VolumeBoxData : public SceneExtra
{
public:
    static constexpr int kSlot = 0;

    explicit VolumeBoxData(Handle<Scene> hScene) : SceneExtra(hScene) {}

    // Reads and writes nothing.
    void Serialize(Archive&) override {}
};
