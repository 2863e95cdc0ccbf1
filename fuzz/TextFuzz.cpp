// Arbitrary bytes as a text table ("TEXT" chunk). A table read whole is written back, and each of
// its strings is broken into lines for a title box on a 640-pixel view.

#include "Common/base/ArchiveStream.h"
#include "Common/render/RasterBackEnd.h"
#include "Common/render/Transformer.h"
#include "Common/ui/MenuTitleBox.h"
#include "Common/ui/TextBlock.h"
#include "fuzz/FuzzInput.h"

namespace
{
const u16 kVersions[] = {1, 0};

// The debug font's cell, without drawing anything.
struct FontCell : RasterBackEnd
{
    int RastTextWidth() override { return 8; }
    int RastTextHeight() override { return 9; }
};

void WriteBack(TextBlock& table)
{
    static u8 s_abBuffer[1 << 16];
    MemoryArchiveStream stream(s_abBuffer, sizeof(s_abBuffer));
    Archive ar;
    if (ar.Open(&stream, Archive::Writing | Archive::GameFormat, TextBlock::kMagic, kVersions))
    {
        table.Serialize(ar);
        ar.Close();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FontCell s_Cell;
    RasterBackEnd::Install(&s_Cell);
    Transformer::viewWidth = 640;
    Transformer::viewHeight = 480;
    TextBlock table;
    FuzzInput input(data, size, Archive::GameFormat, TextBlock::kMagic, kVersions);
    if (!input.m_bOpen || !table.Serialize(input.m_Archive) || !input.m_Archive.Close())
        return 0;
    WriteBack(table);
    Handle<MenuTitleBox> box(MenuTitleBox::CreateObject());
    for (int i = 0; i < table.Count(); ++i)
        table.SetNameToInfoBox(i, box);
    return 0;
}
