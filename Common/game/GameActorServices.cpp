/*
 * Answers the actor layer from the game object: it copies the air, health and breathlessness rates
 * from the game constants and gives the game's level scene. Install registers one shared instance.
 */
#include "Common/game/GameActorServices.h"

#include "Common/game/Game.h"
#include "Common/scene/Scene.h"

ActorRates GameActorServices::GetRates() const
{
    ActorRates rates;
    // Before the game exists, the caller gets a default-constructed ActorRates.
    if (!GpGame)
        return rates;
    const GameConstants& c = GpGame->Consts;
    rates.fRateOfAirUse = c.fRateOfAirUse;
    rates.fRateOfAirRecharge = c.fRateOfAirRecharge;
    rates.fRateOfHealthUseOnAirZero = c.fRateOfHealthUseOnAirZero;
    rates.fRateOfBreathlessnessInc = c.fRateOfBreathlessnessInc;
    rates.fRateOfBreathlessnessDec = c.fRateOfBreathlessnessDec;
    rates.fBreathlessnessMax = c.fBreathlessnessMax;
    return rates;
}

Handle<SceneBase> GameActorServices::GameScene() const
{
    return GpGame ? Handle<SceneBase>(GpGame->DebugGameScene().Ptr()) : Handle<SceneBase>();
}

void GameActorServices::Install()
{
    // The object is a function-local static, so the pointer handed to ActorServices stays valid
    // for the whole run. A repeated call installs the same object again.
    static const GameActorServices s_Services;
    ActorServices::Install(&s_Services);
}
