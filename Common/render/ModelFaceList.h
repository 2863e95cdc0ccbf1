#pragma once
// The model-space face-list routine: every accepted face goes into the passes (or the alpha
// cache) as three untransformed model vertices per render layer; transformation, lighting,
// clipping and culling are the graphics processor's.

#include "Common/math/Vector.h"

// The vertex record of the model-space passes and of the alpha cache in model mode.
struct ModelVertex
{
    Vector3 pos; // model space in the passes, world space in the alpha cache
    Vector3 norm;
    u32 diffuse; // colour word: red in bits 31-24, alpha in 7-0
    Vector2 tex;
};

static_assert(sizeof(ModelVertex) == 36);

void RenderFaceListModel(void* context, int first, int count);
