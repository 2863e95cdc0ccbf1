#pragma once
// The actor services the game installs at start-up: the air, health and breathlessness rates of
// the game constants.

#include "Common/actor/ActorServices.h"

class GameActorServices : public ActorServices
{
public:
    // The game's constants; every rate 0 while there is no game.
    ActorRates GetRates() const override;

    static void Install();
};
