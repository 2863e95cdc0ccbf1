#pragma once
// The resource classes as Resource::Create makes them. Classes whose own readers belong to
// subsystems not built yet are RawResources for now: each keeps the bytes its file holds,
// checked as far as the file's outer form goes (the class's chunk with its magic and versions, or
// the texture header), and accounts them as the class's memory, so that packs, loading, budgets
// and the tick work on real data. Each class's own reader replaces its row here.

#include "Common/resource/Resource.h"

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

    // The kind of a resource class, or null.
    static const Kind* FindKind(u32 dwClassID);

private:
    void SerializeChunk(Archive& ar);
    void SerializeTexture(Archive& ar);
    // Reads and keeps size bytes; false (load error) when the data is not there.
    bool Keep(Archive& ar, u32 dwSize);
    void Free();

    const Kind& m_rKind;
    u8* m_pData;
    u32 m_dwDataSize;
};
