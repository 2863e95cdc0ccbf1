#pragma once
// ActorServices: what the actor asks of the game above it: the game constants that set how fast
// air is used and recharged, how fast health goes without air and how breathlessness rises and
// falls, and the level's scene in which the player's actor is looked for. The game installs its
// services at start-up; until then every rate and the breathlessness limit are 0 (air and health
// stay, breathlessness is held at 0) and there is no level scene.

#include "Common/base/Types.h"
#include "Common/object/Handle.h"

class SceneBase;

struct ActorRates
{
    f32 fRateOfAirUse = 0.0f;
    f32 fRateOfAirRecharge = 0.0f;
    f32 fRateOfHealthUseOnAirZero = 0.0f;
    f32 fRateOfBreathlessnessInc = 0.0f;
    f32 fRateOfBreathlessnessDec = 0.0f;
    f32 fBreathlessnessMax = 0.0f;
};

class ActorServices
{
public:
    virtual ~ActorServices() = default;

    // The rates as they stand now (read every step).
    virtual ActorRates GetRates() const { return ActorRates(); }
    // The game's level scene; null when none is loaded.
    virtual Handle<SceneBase> GameScene() const;

    static const ActorServices& Get() { return *sm_pServices; }
    // Installs services (null: the ones with every rate 0) and returns the ones they replace.
    static const ActorServices* Install(const ActorServices* services);

private:
    static const ActorServices* sm_pServices;
};
