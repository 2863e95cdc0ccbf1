#pragma once
// The font resource (class 8010): a list of resource handles. Nothing is read from a font file
// in this system: screen text draws with a material of its own (RendererSupport::LoadFont).

#include "Common/base/Array.h"
#include "Common/object/Class.h"
#include "Common/resource/Resource.h"

class Font : public Resource
{
    VEK_DECLARE_CLASS(Font)

    static constexpr u32 kClassID = 8010;

    // Reads and writes nothing.
    void Serialize(Archive& ar) override;

    ReAllocArray<ResourceHandle> m_ahResources; // empty when made
};
