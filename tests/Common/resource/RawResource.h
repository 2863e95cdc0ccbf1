#pragma once
// A resource that keeps the bytes its file holds, checked as far as the file's outer form goes (a
// chunk of the kind's magic and versions, or the texture header), and counts them as its class's
// memory: the resource tests install it for classes whose own readers lie above the resource
// system, so that packs, loading, budgets and the tick work on real files.

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/resource/Resource.h"
#include "Common/resource/ResourceSystem.h"

class RawResource : public Resource
{
public:
    enum Form
    {
        FORM_CHUNK,   // one chunk of the class's magic and versions; its body is kept
        FORM_TEXTURE, // u32 size (counting the 16-byte header), width, height, mip levels; the image kept
    };

    struct Kind
    {
        Class m_Class;
        Form m_eForm;
        u32 m_dwMagic;
        u32 m_dwGameMagic; // the magic in game-format archives, when it differs
        const u16* m_pVersions;
    };

    explicit RawResource(const Kind& kind) : m_rKind(kind), m_pData(nullptr), m_dwDataSize(0) {}
    ~RawResource() override;

    const Class* DynamicClass() const override { return &m_rKind.m_Class; }
    void Serialize(Archive& ar) override;
    void Discard() override;

    const u8* Data() const { return m_pData; }
    u32 DataSize() const { return m_dwDataSize; }

private:
    void SerializeChunk(Archive& ar);
    void SerializeTexture(Archive& ar);
    // Reads and keeps size bytes; false (load error) when the data is not there.
    bool Keep(Archive& ar, u32 dwSize);
    void Free();

    static constexpr u32 kTextureHeader = 16;

    const Kind& m_rKind;
    u8* m_pData;
    u32 m_dwDataSize;
};

inline RawResource::~RawResource()
{
    Free();
}

inline void RawResource::Free()
{
    Stats().m_dwMemoryUsed -= m_dwDataSize;
    S_Mem::Free(m_pData);
    m_pData = nullptr;
    m_dwDataSize = 0;
}

inline void RawResource::Discard()
{
    Free();
    Resource::Discard();
}

inline void RawResource::Serialize(Archive& ar)
{
    Free();
    if (m_rKind.m_eForm == FORM_CHUNK)
        SerializeChunk(ar);
    else if (m_rKind.m_eForm == FORM_TEXTURE)
        SerializeTexture(ar);
}

inline void RawResource::SerializeChunk(Archive& ar)
{
    const bool bGame = m_rKind.m_dwGameMagic && ar.m_Flags.TestFlags(Archive::GameFormat);
    ArchiveChunk chunk(ar, bGame ? m_rKind.m_dwGameMagic : m_rKind.m_dwMagic, m_rKind.m_pVersions);
    if (!AcceptChunk(chunk.IsOpen()))
        return;
    // The oldest chunk form has no size, so its body cannot be kept without its reader.
    if (!AcceptChunk(ar.Format() != 0))
        return;
    Keep(ar, ar.ChunkHeader().m_dwChunkSize);
}

inline void RawResource::SerializeTexture(Archive& ar)
{
    u32 adwHeader[4] = {};
    ar.Read(adwHeader, 4, 4);
    const u32 dwSize = adwHeader[0];
    if (ar.IsFailed() || dwSize < kTextureHeader || (m_dwSize && dwSize > m_dwSize))
    {
        m_Flags.SetFlags(LoadError);
        return;
    }
    Keep(ar, dwSize - kTextureHeader);
}

inline bool RawResource::Keep(Archive& ar, u32 dwSize)
{
    if (!ar.CheckCount(dwSize, 1))
    {
        m_Flags.SetFlags(LoadError);
        return false;
    }
    m_pData = static_cast<u8*>(S_Mem::Alloc(dwSize, false));
    if (dwSize && !m_pData)
    {
        m_Flags.SetFlags(LoadError);
        return false;
    }
    ar.Read(m_pData, 1, dwSize);
    m_dwDataSize = dwSize;
    Stats().m_dwMemoryUsed += dwSize;
    return true;
}
