#include "Common/scene/LegacySceneExtras.h"

#include "Common/base/Archive.h"

namespace
{
// The first level version without old script or interaction data.
constexpr u16 kFirstCurrentVersion = 110;
constexpr u32 kNameLength = 40;

// Moves the fields of old data in the archive's direction and keeps none of them; written, every
// field and every count is zero. Counts are bounded by the bytes left in the chunk, and nothing is
// allocated for what they count.
class OldFields
{
public:
    explicit OldFields(Archive& ar) : m_ar(ar) {}

    // False once the archive has failed: nothing more is read.
    bool More() const { return !m_ar.IsFailed(); }
    u32 Word()
    {
        u32 dw = 0;
        m_ar.Serialize(dw);
        return dw;
    }
    void Half()
    {
        u16 w = 0;
        m_ar.Serialize(w);
    }
    void Words(u32 count)
    {
        for (u32 i = 0; i < count && More(); ++i)
            Word();
    }
    void Bytes(u32 count)
    {
        u8 abScratch[64] = {};
        while (count > 0 && More())
        {
            const u32 n = count < sizeof abScratch ? count : u32(sizeof abScratch);
            m_ar.Serialize(abScratch, 1, n);
            count -= n;
        }
    }
    void Name() { Bytes(kNameLength); }
    // A count stored as a word (or a half-word) of elements taking at least minBytesEach; 0, with
    // the archive failed, when that many cannot be left in the chunk.
    u32 Count(bool bWord, u32 minBytesEach)
    {
        u32 count = 0;
        if (bWord)
            count = Word();
        else
        {
            u16 w = 0;
            m_ar.Serialize(w);
            count = w;
        }
        return m_ar.CheckCount(count, minBytesEach) ? count : 0;
    }

private:
    Archive& m_ar;
};

// The variables of an old script (version 95 on: a leading word; below 41: a word, not a half-word).
void SkipVariables(OldFields& f, u16 v)
{
    const u32 minBytes = (v >= 95 ? 4 : 0) + (v < 41 ? 4 : 2) + kNameLength;
    for (u32 n = f.Count(true, minBytes); n > 0 && f.More(); --n)
    {
        if (v >= 95)
            f.Word();
        if (v < 41)
            f.Word();
        else
            f.Half();
        f.Name();
    }
}

// Byte blocks of version 98 on, each with a word that versions below 108 add.
void SkipBlocks(OldFields& f, u16 v)
{
    for (u32 n = f.Count(true, v < 108 ? 12 : 8); n > 0 && f.More(); --n)
    {
        f.Bytes(f.Count(true, 1));
        if (v < 108)
            f.Word();
        f.Word();
    }
}

// A list of entries of an item: a word (version 95 on), a half-word and a name.
void SkipEntries(OldFields& f, u16 v)
{
    for (u32 n = f.Count(true, (v >= 95 ? 4 : 0) + 2 + kNameLength); n > 0 && f.More(); --n)
    {
        if (v >= 95)
            f.Word();
        f.Half();
        f.Name();
    }
}

// The items of version 89 on, laid out differently from version 95.
void SkipItems(OldFields& f, u16 v)
{
    constexpr u32 kMinItem = 2 * kNameLength + 2 * 4 + 2 * 2;
    for (u32 n = f.Count(true, kMinItem); n > 0 && f.More(); --n)
    {
        f.Name();
        if (v < 95)
        {
            f.Half();
            SkipEntries(f, v);
            SkipEntries(f, v);
            f.Half();
            f.Name();
            continue;
        }
        SkipEntries(f, v);
        f.Half();
        f.Name();
        f.Half();
        SkipEntries(f, v);
    }
}

// One old script after its kind, each part as the version has it.
void SkipScriptBody(OldFields& f, u16 v, u32 dwKind)
{
    f.Name();
    if (v >= 85)
        f.Word();
    f.Word();
    SkipVariables(f, v);
    f.Words(f.Count(true, 4));
    if (v >= 42)
        f.Words(f.Count(v >= 97, 4));
    if (v >= 60 && v <= 104)
        f.Word();
    if (v >= 84 && v <= 97)
        f.Words(v == 97 ? f.Count(true, 4) : 6);
    if (v >= 98)
        SkipBlocks(f, v);
    if (v >= 89)
        SkipItems(f, v);
    if (dwKind == 3000)
        f.Word();
}
}

void LEGACYScriptManager::Serialize(Archive& ar)
{
    const u16 v = ar.Version();
    if (ar.IsWriting() || v >= kFirstCurrentVersion)
        return;
    OldFields f(ar);
    for (u32 n = f.Count(true, 4); n > 0 && f.More(); --n)
    {
        const u32 dwKind = f.Word();
        if (dwKind != 0)
            SkipScriptBody(f, v, dwKind);
    }
}

void LEGACYInteractionManager::Serialize(Archive& ar)
{
    const u16 v = ar.Version();
    if (v < 43 || v >= kFirstCurrentVersion)
        return;
    OldFields f(ar);
    for (u32 n = f.Count(true, kNameLength + 4 + (v < 95 ? 2 : 4) + 2); n > 0 && f.More(); --n)
    {
        f.Name();
        f.Word();
        if (v < 95)
            f.Half();
        else
            f.Word();
        for (u32 groups = f.Count(false, 8); groups > 0 && f.More(); --groups)
        {
            f.Words(2 * f.Count(true, 8));
            f.Word();
        }
    }
}
