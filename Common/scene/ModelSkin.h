#pragma once
// What a contact on an entity's mesh reads of the geometry model it touched: whether the surface
// deforms (a skin-weight stream with an entry, or a morph target), the skin-weight stream and the
// per-vertex bone table. The arrays stay the model's; they hold while it stays loaded (for the
// call that reads them).

#include "Common/base/Types.h"

class ResourceHandle;

struct ModelSkin
{
    // The model the handle names, when it is loaded; false (out untouched) otherwise.
    static bool Read(const ResourceHandle& hModel, ModelSkin& out);

    bool m_bDeforms = false;
    const u16* m_pSkinStream = nullptr; // empty for a rigid model
    int m_nSkinStream = 0;
    const u8* m_pVertexBones = nullptr; // per vertex its bone; only with a skin stream
    int m_nVertexBones = 0;
};
