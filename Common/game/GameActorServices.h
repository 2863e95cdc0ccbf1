#pragma once
// The actor services the game installs at start-up: the air, health and breathlessness rates of
// the game constants, and the game's level scene.

#include "Common/actor/ActorServices.h"

class GameActorServices : public ActorServices
{
public:
    // The game's constants; every rate 0 while there is no game.
    ActorRates GetRates() const override;
    // The game's level scene; null while there is no game.
    Handle<SceneBase> GameScene() const override;

    static void Install();
};
