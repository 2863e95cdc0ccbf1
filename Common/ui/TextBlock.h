#pragma once
// Text tables: the player-visible names and messages, numbered lists of strings of 16-bit
// characters read from ".txmi" files of the language folder ("Text\English"). A TextBlock holds
// one table; RenderDoubleByteText draws a run of its characters, each by its low 8 bits.
//
// File: one "TEXT" chunk, version 1: u32 string count, u32 character count twice, the
// characters, the string count again, then one u32 end offset per string. String i runs from the
// end offset of string i - 1 (0 for the first) to its own; the copies read last are the ones
// kept. A table whose offsets decrease or whose last offset is not the character count is
// refused.

#include "Common/base/Archive.h"
#include "Common/math/Vector.h"
#include "Common/object/Handle.h"

class MenuTitleBox;

class TextBlock
{
public:
    static constexpr u32 kMagic = ArchiveMagic("TEXT");
    // The language folder under the text folder.
    static constexpr const char* kLanguageFolder = "English";

    TextBlock() = default;
    ~TextBlock() { CleanupText(); }
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    // Reads (write false) or writes the table name (a file name beginning with a backslash) of
    // the language folder. True when the table was read or written whole; false leaves the block
    // as it was.
    bool SerializeText(const char* name, bool write);
    // The chunk's body in the archive's direction; reading takes the table only when it is read
    // whole and its offsets hold. False otherwise (the archive then failed).
    bool Serialize(Archive& ar);
    // Frees the characters and offsets; the count stays as it was.
    void CleanupText();

    int Count() const { return m_nStrings; }
    // Whether string i is there to be read.
    bool Has(int i) const { return i >= 0 && i < m_nStrings && m_pOffsets; }
    // Where string i starts and ends in the characters (i must be there).
    u32 Start(int i) const { return i == 0 ? 0 : m_pOffsets[i - 1]; }
    u32 End(int i) const { return m_pOffsets[i]; }

    // Draws string index at pos in colour; nothing for a string that is not there.
    void RenderName(int index, const Vector2& pos, const Vector3& colour) const;
    // Puts string index into the title box as the title of the top of the screen, and shows it;
    // nothing for a string that is not there.
    void SetNameToInfoBox(int index, Handle<MenuTitleBox> box) const;

    u16* m_pText = nullptr;    // every string's characters, back to back (owned)
    u32* m_pOffsets = nullptr; // each string's end offset (owned)
    int m_nStrings = 0;
};

// Prints characters start to end - 1 of text, each narrowed to its low 8 bits, at pos (truncated
// to whole pixels) in colour. Nothing for a null text; an empty run prints an empty string.
void RenderDoubleByteText(const u16* text, const Vector2& pos, int start, int end, const Vector3& colour);
