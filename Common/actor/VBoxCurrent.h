#pragma once
// The push of the currents on the evaluating actor: the force sources of the scene (its particle
// emitters, reached through ForceSources) that meet the actor's world bounds, totalled at the
// source centre of the evaluation for the effect types of the mask. Zero for a mask of 0, without
// a scene, or until the particle library installs the force sources.

#include "Common/base/Flags.h"
#include "Common/math/Vector.h"

class ComponentListContext;

Vector3 CalcVBoxCurrent(Flags mask, ComponentListContext& clc);
