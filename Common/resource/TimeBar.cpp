#include "Common/resource/TimeBar.h"

#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/HandleFixup.h"
#include "Common/resource/MessageBlock.h"
#include "Common/resource/ResourceSystem.h"

VEK_DEFINE_CLASS(TimeBar, Resource, 8015, "TimeBar")

ResourceTree* TimeBar::m_pTBResourceTree = nullptr;

namespace
{
constexpr u32 kTimeBarMagic = ArchiveMagic("TIMB");
constexpr u16 kTypeVersion = 4;      // the first version that stores the bar's type
constexpr u16 kIDFirstVersion = 2;   // specific lines store their code before their sections from here

// The smallest stored records, which bound the counts a file gives.
constexpr u32 kSectionBytes = 5;      // u32 data, u8 flag
constexpr u32 kObjectLineBytes = 8;   // u16 line count, u16 reserved, u32 class ID of the object
constexpr u32 kFunctionLineBytes = 2; // u16 type
constexpr u32 kLineSectionBytes = 2;  // u16 block count
constexpr u32 kBlockBytes = 9;        // u8 type, f32 start, f32 duration

// A record that cannot be read: the archive fails, so the load fails with it.
bool Refuse(Archive& ar, const char* why)
{
    ErrorDialog(why, __FILE__, __LINE__);
    ar.Fail();
    return false;
}

// Reading: the array gets count records, when the data can hold them.
template <class A>
bool AllocateRead(Archive& ar, A& array, u32 count, u32 minBytesEach)
{
    if (ar.IsWriting())
        return true;
    if (!ar.CheckCount(count, minBytesEach))
        return false;
    return array.Allocate(int(count)) || Refuse(ar, "Out of memory reading a time bar");
}

// A u16 count of records of one family, each as its stored type (a Type) and then its record;
// reading makes each by its type and hands it to adopt. An unknown type fails the read.
template <class Type, class T, class Adopt>
bool SerializeRecords(Archive& ar, OneAllocArray<T*, MemAllocator, ArrayHelpers::OwnedPointers<T>>& records,
                      u32 minBytesEach, Adopt adopt, const char* unknown)
{
    u16 count = u16(records.Count());
    ar.Serialize(count);
    if (!AllocateRead(ar, records, count, minBytesEach))
        return false;
    for (int i = 0; i < count; ++i)
    {
        Type type = ar.IsWriting() ? Type(records[i]->GetClassID()) : 0;
        ar.Serialize(type);
        if (ar.IsLoading())
        {
            records[i] = ar.IsFailed() ? nullptr : T::Create(type);
            if (!records[i])
                return ar.IsFailed() ? false : Refuse(ar, unknown);
            adopt(*records[i]);
        }
        if (!records[i]->Serialize(ar))
            return false;
    }
    return !ar.IsFailed();
}
}

// Line sections.

bool LineSection::Serialize(Archive& ar)
{
    return SerializeRecords<u8>(
        ar, m_ppBlocks, kBlockBytes, [this](MessageBlock& block) { block.SetParent(this); },
        "Unknown message block type in time bar");
}

void LineSection::Fixup()
{
    for (int i = 0; i < NumBlocks(); ++i)
        m_ppBlocks[i]->Fixup();
}

u32 LineSection::GetSize() const
{
    u32 size = sizeof(LineSection);
    for (int i = 0; i < NumBlocks(); ++i)
        size += m_ppBlocks[i]->GetSize();
    return size;
}

// Function lines.

GeneralMessageLine* GeneralMessageLine::Create(u16 type)
{
    switch (type)
    {
    case kSpecific:
        return new SpecificMessageLine;
    case kGeneral:
        return new GeneralMessageLine;
    case kCameraTrack:
        return new CameraTrackLine;
    default:
        return nullptr;
    }
}

int GeneralMessageLine::NumSections() const
{
    return m_pObjectLine ? m_pObjectLine->NumSections() : 0;
}

bool GeneralMessageLine::SerializeSections(Archive& ar)
{
    const int count = ar.IsLoading() ? NumSections() : m_pSections.Count();
    if (!AllocateRead(ar, m_pSections, u32(count), kLineSectionBytes))
        return false;
    for (int i = 0; i < count; ++i)
    {
        m_pSections[i].m_pLine = this;
        if (!m_pSections[i].Serialize(ar))
            return false;
    }
    return true;
}

void GeneralMessageLine::Fixup()
{
    for (int i = 0; i < m_pSections.Count(); ++i)
        m_pSections[i].Fixup();
}

u32 GeneralMessageLine::SectionsSize() const
{
    u32 size = 0;
    for (int i = 0; i < m_pSections.Count(); ++i)
        size += m_pSections[i].GetSize();
    return size;
}

u32 GeneralMessageLine::GetSize() const
{
    return sizeof(GeneralMessageLine) + SectionsSize();
}

bool SpecificMessageLine::Serialize(Archive& ar)
{
    const bool bIDFirst = ar.Version() >= kIDFirstVersion;
    if (bIDFirst)
        ar.Serialize(m_dwMessageID);
    if (!SerializeSections(ar))
        return false;
    if (!bIDFirst)
        ar.Serialize(m_dwMessageID);
    return !ar.IsFailed();
}

u32 SpecificMessageLine::GetSize() const
{
    return GeneralMessageLine::GetSize() + (sizeof(SpecificMessageLine) - sizeof(GeneralMessageLine));
}

// Object lines.

int ObjectFunctionLine::NumSections() const
{
    return m_pTimeBar ? m_pTimeBar->NumSections() : 0;
}

bool ObjectFunctionLine::Serialize(Archive& ar)
{
    const bool bRead = SerializeRecords<u16>(
        ar, m_ppLines, kFunctionLineBytes, [this](GeneralMessageLine& line) { line.m_pObjectLine = this; },
        "Unknown function line type in time bar");
    if (!bRead)
        return false;
    u16 reserved = 0;
    ar.Serialize(reserved);
    m_hObject.Serialize(ar);
    return !ar.IsFailed();
}

void ObjectFunctionLine::Fixup()
{
    for (int i = 0; i < NumLines(); ++i)
        m_ppLines[i]->Fixup();
}

void ObjectFunctionLine::Destroy()
{
    m_hObject = Handle<ControlledObject>();
    for (int i = 0; i < NumLines(); ++i)
        if (m_ppLines[i]) // a read that failed leaves the rest unmade
            m_ppLines[i]->Destroy();
    m_ppLines.Free();
}

u32 ObjectFunctionLine::GetSize() const
{
    u32 size = sizeof(ObjectFunctionLine);
    for (int i = 0; i < NumLines(); ++i)
        size += m_ppLines[i]->GetSize();
    return size;
}

// The bar.

TimeBar::TimeBar() : m_byType(0), m_dwCharged(0), m_nPlayers(0)
{
}

TimeBar::~TimeBar()
{
    Cleanup();
}

void TimeBar::Serialize(Archive& ar)
{
    if (ar.IsLoading())
    {
        Cleanup();
        u32 magic = 0;
        if (!ar.PeekU32(magic))
        {
            m_Flags.SetFlags(LoadError);
            return;
        }
        if (magic != kTimeBarMagic)
        {
            // A bare body: its handles wait in a table of their own until a scene binds them.
            ar.SetHandleFixup(new HandleFixup, true);
            if (!InternalSerialize(ar))
                AbandonRead(ar);
            return;
        }
    }
    ArchiveChunk chunk(ar, kTimeBarMagic, ScriptTimebarVersions);
    if (!AcceptChunk(chunk.IsOpen()))
        return;
    // A failed read gives up its queued handles before the chunk's end would bind them.
    if (!InternalSerialize(ar) && ar.IsLoading())
        AbandonRead(ar);
}

bool TimeBar::InternalSerialize(Archive& ar)
{
    if (!SerializeSections(ar) || !SerializeLines(ar))
        return false;
    if (ar.Version() >= kTypeVersion)
        ar.Serialize(m_byType);
    if (ar.IsWriting() || ar.IsFailed())
        return !ar.IsFailed();
    // The object handles bind when the bar is first locked for a scene, against its objects.
    HandleRetrieve(ar);
    m_dwCharged = GetSizeof();
    Stats().m_dwMemoryUsed += m_dwCharged;
    return true;
}

bool TimeBar::SerializeSections(Archive& ar)
{
    u32 count = u32(m_aSections.Count());
    ar.Serialize(count);
    if (ar.IsLoading())
    {
        m_aSections.Clear();
        if (!ar.CheckCount(count, kSectionBytes))
            return false;
        if (!m_aSections.Resize(int(count)))
            return Refuse(ar, "Out of memory reading a time bar");
    }
    for (int i = 0; i < m_aSections.Count(); ++i)
    {
        ar.Serialize(m_aSections[i].m_dwData);
        ar.Serialize(m_aSections[i].m_bEndOnMessage);
    }
    return !ar.IsFailed();
}

bool TimeBar::SerializeLines(Archive& ar)
{
    u16 count = u16(m_pLines.Count());
    ar.Serialize(count);
    if (!AllocateRead(ar, m_pLines, count, kObjectLineBytes))
        return false;
    for (int i = 0; i < count; ++i)
    {
        m_pLines[i].m_pTimeBar = this;
        if (!m_pLines[i].Serialize(ar))
            return false;
    }
    return true;
}

void TimeBar::AbandonRead(Archive& ar)
{
    if (ar.m_Flags.TestFlags(Archive::OwnHandleFixup))
        delete ar.RetrieveHandleFixup();
    m_Flags.SetFlags(LoadError);
    FreeTree();
}

void TimeBar::Fixup()
{
    for (int i = 0; i < NumLines(); ++i)
        m_pLines[i].Fixup();
}

void TimeBar::Discard()
{
    Resource::Discard();
    Cleanup();
}

void TimeBar::Cleanup()
{
    // The bound handles live in the tree: they are given back before it goes.
    SetScene(Handle<ControlledObject>());
    Stats().m_dwMemoryUsed -= m_dwCharged;
    m_dwCharged = 0;
    FreeTree();
}

void TimeBar::FreeTree()
{
    for (int i = 0; i < NumLines(); ++i)
        m_pLines[i].Destroy();
    m_pLines.Free();
    m_aSections.Clear();
}

u32 TimeBar::GetSizeof() const
{
    u32 size = u32(NumSections()) * sizeof(SectionInfo);
    for (int i = 0; i < NumLines(); ++i)
        size += m_pLines[i].GetSize();
    return size;
}
