#pragma once
// ShadowVolume: one projected shadow of a frame, recorded while a shadow-casting object is drawn
// from its light; the scene keeps the frame's volumes in a chain and frees them when the next
// frame begins. For now a volume holds only what it releases (its material and its caster); the
// projection and the extra texture layer it gives come with the shadows.

#include "Common/base/HeapObject.h"
#include "Common/object/BaseObject.h"
#include "Common/resource/Resource.h"

class ShadowVolume : public HeapObject
{
public:
    ResourceHandle m_hMaterial;
    Handle<BaseObject> m_hCaster;
    ShadowVolume* m_pNext = nullptr;
};
