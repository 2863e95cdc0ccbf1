#pragma once
// The material-pair collision-effects table "MaterialEffects.mes" (resource class 8012): which
// sounds and particle effects a contact between two kinds of material plays. For now the table is
// registered at start-up and handed out, and the resource system keeps its bytes; the table's
// records and their use come with the effects subsystem.

#include "Common/resource/Resource.h"

class MaterialEffect
{
public:
    // Registers "MaterialEffects.mes" with the resource system and keeps its handle; the file is
    // read on first lock.
    static void PreInitialise();
    // Lets the table go.
    static void Cleanup();
    // The table, or null when it was not registered.
    static ResourceHandle Get();

    static ResourceHandle sm_hMaterialEffect;
};
