/*
 * Reads and writes a text table, which is a block of 16-bit characters plus one cumulative end
 * offset per string. It also draws a string from the table as 8-bit text and places a string in a
 * title box. Reading builds the new arrays in a guard and moves them into the block only after the
 * offsets pass their check, so a failed read leaves the old table in place.
 */
#include "Common/ui/TextBlock.h"

#include <cstdio>

#include "Common/base/DataPaths.h"
#include "Common/base/GeneralLog.h"
#include "Common/base/Memory.h"
#include "Common/render/Primitives.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"
#include "Common/ui/MenuTitleBox.h"

namespace
{
const u16 kTextVersions[] = {1, 0};

// The block's arrays while a table is read, freed unless the table is taken.
struct ReadTable
{
    // Frees whatever is still held when Serialize returns on a failure path; on success both
    // pointers are nulled first.
    ~ReadTable()
    {
        S_Mem::Free(m_pText);
        S_Mem::Free(m_pOffsets);
    }
    u16* m_pText = nullptr;
    u32* m_pOffsets = nullptr;
};

// count elements of size bytes: allocated when count is not 0, null otherwise; false when the
// chunk cannot hold them or memory runs out (the archive then failed).
template <class T>
bool ReadArray(Archive& ar, u32 count, T*& array)
{
    if (count == 0)
        return true;
    // Checked before allocating, so an oversized count fails without an allocation.
    if (!ar.CheckCount(count, sizeof(T)))
        return false;
    array = static_cast<T*>(S_Mem::Alloc(count * sizeof(T), false));
    if (!array)
    {
        // Marks the archive failed, so the failure shows in its state just like a read error.
        ar.Fail();
        return false;
    }
    ar.Serialize(array, sizeof(T), count);
    // Serialize returns nothing itself, so the archive's failed flag is the result.
    return !ar.IsFailed();
}

// The offsets are cumulative ends: none lower than the one before, the last the character count.
bool OffsetsHold(const u32* offsets, u32 strings, u32 characters)
{
    // For example, ends {3, 3, 7} over 7 characters hold, with an empty second string; {3, 2, 7}
    // or {3, 5, 6} do not.
    for (u32 i = 1; i < strings; ++i)
        if (offsets[i] < offsets[i - 1])
            return false;
    return strings == 0 || offsets[strings - 1] == characters;
}
}

bool TextBlock::SerializeText(const char* name, bool write)
{
    char path[kMaxPath];
    // snprintf returns the length it needed, so a result of kMaxPath or more means the path was
    // cut short, and it is not used.
    if (!name || std::snprintf(path, sizeof path, "%s\\%s%s", szTextPath, kLanguageFolder, name) >= kMaxPath)
        return false;
    Archive ar;
    const u32 flags = Archive::GameFormat | (write ? u32(Archive::Writing) : 0u);
    const bool opened = ar.Open(path, flags, kMagic, kTextVersions);
    const bool done = opened && Serialize(ar);
    // Close runs even when opening or serializing failed; success needs both to succeed.
    if (ar.Close() && done)
        return true;
    // A table read is named when it fails: its strings (names, messages) are then not shown.
    if (!write)
        Common::M_Log << "Text table " << path << " could not be used: "
                      << (ar.FailureReason() ? ar.FailureReason() : "it cannot be read") << "; its strings are not shown"
                      << endl;
    return false;
}

bool TextBlock::Serialize(Archive& ar)
{
    if (ar.IsWriting())
    {
        // A block without offsets is written as empty. The character count is taken from the last
        // end, so any text beyond it is not written.
        u32 strings = u32(m_nStrings > 0 && m_pOffsets ? m_nStrings : 0);
        u32 characters = strings ? m_pOffsets[strings - 1] : 0;
        ar.Serialize(strings);
        ar.Serialize(characters);
        // The count is written twice to match the reader, whose second read overwrites the first.
        ar.Serialize(characters);
        ar.Serialize(m_pText, 2, m_pText ? characters : 0);
        // The string count is written again before the offsets, and the reader takes this second
        // value as the final count.
        ar.Serialize(strings);
        ar.Serialize(m_pOffsets, 4, strings);
        return !ar.IsFailed();
    }
    u32 strings, characters;
    ar.Serialize(strings);
    ar.Serialize(characters);
    ar.Serialize(characters);
    ReadTable table;
    if (!ReadArray(ar, characters, table.m_pText))
        return false;
    ar.Serialize(strings);
    // Counts above INT_MAX are rejected because they would turn negative when stored in
    // m_nStrings.
    if (strings > 0x7FFFFFFF)
        ar.Fail("a count in it is larger than the data left");
    if (ar.IsFailed() || !ReadArray(ar, strings, table.m_pOffsets))
        return false;
    if (!OffsetsHold(table.m_pOffsets, strings, characters))
    {
        AssertDialog("Text table whose end offsets do not fit its characters", __FILE__, __LINE__);
        ar.Fail("its end offsets do not fit its characters");
        return false;
    }
    // The old arrays are freed only now, after the new table has passed every check.
    CleanupText();
    m_pText = table.m_pText;
    m_pOffsets = table.m_pOffsets;
    // These are nulled so the guard's destructor does not free arrays the block now owns.
    table.m_pText = nullptr;
    table.m_pOffsets = nullptr;
    m_nStrings = int(strings);
    return true;
}

void TextBlock::CleanupText()
{
    S_Mem::Free(m_pText);
    S_Mem::Free(m_pOffsets);
    m_pText = nullptr;
    m_pOffsets = nullptr;
}

void TextBlock::RenderName(int index, const Vector2& pos, const Vector3& colour) const
{
    if (Has(index))
        RenderDoubleByteText(m_pText, pos, int(Start(index)), int(End(index)), colour);
}

void TextBlock::SetNameToInfoBox(int index, Handle<MenuTitleBox> box) const
{
    if (!Has(index) || box.IsNull())
        return;
    // The box centre is placed at 1/5.5 of the view's width and 1/11.5 of its height; on a 640x480
    // view that is about (116.4, 41.7).
    const f32 fCentre = f32(Transformer::viewWidth) / 5.5f;
    const f32 fTop = f32(Transformer::viewHeight) / 11.5f;
    // Half the string's width, taking RastTextWidth as a per-character width: 10 characters at 8
    // pixels each give 40, so the text starts 40 pixels left of the centre.
    const int nHalfWidth = int(End(index) - Start(index)) * RendererSupport::RastTextWidth() / 2;
    Vector2 at(fCentre - f32(nHalfWidth), fTop);
    box->SetTitle(m_pText, int(Start(index)), int(End(index)), at, true, false);
    // Set after SetTitle, so the box stands on this centre whatever position SetTitle gave it.
    box->m_vPos = Vector3(fCentre, fTop, 0.9f);
    box->Show(true);
}

void RenderDoubleByteText(const u16* text, const Vector2& pos, int start, int end, const Vector3& colour)
{
    if (!text)
        return;
    // A reversed or empty range prints an empty string.
    const int n = end > start ? end - start : 0;
    char* bytes = static_cast<char*>(S_Mem::Alloc(static_cast<unsigned long>(n) + 1, false));
    if (!bytes)
        return;
    for (int i = 0; i < n; ++i)
        bytes[i] = char(text[start + i] & 0xFF);
    bytes[n] = 0;
    Primitives::PrintString(bytes, colour, int(pos.x), int(pos.y));
    S_Mem::Free(bytes);
}
