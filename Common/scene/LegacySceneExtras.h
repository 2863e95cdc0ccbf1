#pragma once
// The plug-ins that keep levels older than version 110 loadable: they consume the data of the old
// script and interaction systems, which no longer exist, and keep nothing. Every scene has both;
// besides Serialize they do nothing.

#include "Common/scene/SceneExtra.h"

class LEGACYScriptManager : public SceneExtra
{
public:
    static constexpr int kSlot = 2;

    explicit LEGACYScriptManager(Handle<Scene> hScene) : SceneExtra(hScene) {}

    // Reading a level older than version 110: the old scripts are consumed. Otherwise nothing.
    void Serialize(Archive& ar) override;
};

class LEGACYInteractionManager : public SceneExtra
{
public:
    static constexpr int kSlot = 3;

    explicit LEGACYInteractionManager(Handle<Scene> hScene) : SceneExtra(hScene) {}

    // Versions 43 to 109: the old interaction entries are moved and dropped. Otherwise nothing.
    void Serialize(Archive& ar) override;
};
