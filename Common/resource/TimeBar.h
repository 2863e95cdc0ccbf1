#pragma once
// TimeBar: the scripted time line with which a level drives its objects through messages. It names
// objects of the level and, for each of them, lines of message blocks with start times and
// durations; the time line is cut into sections that play one after another. A block either runs a
// stored message (GeneralMessageBlock) or turns its line's message code and its own parameters into
// messages (SpecificMessageBlock). The resource owns the whole record tree; play states live in the
// players (TimeBarController), so one bar can be played by several players at once.
//
// The time bar belongs to the object model, but it is a resource: it lives in the lowest library
// that has both, the resource library.
//
// Stored form: one "TIMB" chunk, or the bare body without any header (read with a handle table of
// its own). Body: u32 section count N, N x (u32 data, u8 end-on-message flag), u16 object-line
// count, the object lines, and from version 4 the u8 type.

#include "Common/base/Array.h"
#include "Common/object/ControlledObject.h"
#include "Common/resource/MessageBlock.h"
#include "Common/resource/Resource.h"

class GeneralMessageLine;
class TimeBar;
struct ObjectFunctionLine;

// One section of the time line.
struct SectionInfo
{
    u8 m_bEndOnMessage; // non-zero: the next-section message may end the section early
    u32 m_dwData;       // stored and kept; nothing reads it
};

// The blocks of one function line within one section.
struct LineSection
{
    LineSection() : m_pLine(nullptr) {}

    // Count, then each block as its u8 type and its record. False when a block type is unknown or
    // the data runs out (the archive is then failed).
    bool Serialize(Archive& ar);
    void Fixup();
    // Frees the blocks.
    void Destroy() { m_ppBlocks.Free(); }
    u32 GetSize() const;
    int NumBlocks() const { return m_ppBlocks.Count(); }
    MessageBlock* Block(int i) const { return m_ppBlocks[i]; }

    GeneralMessageLine* m_pLine; // the parent
    OneAllocArray<MessageBlock*, MemAllocator, ArrayHelpers::OwnedPointers<MessageBlock>> m_ppBlocks;
};

// A function line with one LineSection per section of the bar (function-line type 1). Its blocks
// run stored messages.
class GeneralMessageLine : public HeapObject
{
public:
    enum : u16
    {
        kSpecific = 0,
        kGeneral = 1,
        kCameraTrack = 2,
    };

    GeneralMessageLine() : m_pObjectLine(nullptr) {}
    virtual ~GeneralMessageLine() = default;

    // A new line of a stored type (null for an unknown type or when memory runs out).
    static GeneralMessageLine* Create(u16 type);

    virtual u16 GetClassID() const { return kGeneral; }
    // The sections: as many as the bar has, none stored as a count.
    virtual bool Serialize(Archive& ar) { return SerializeSections(ar); }
    virtual void Fixup();
    // Frees the sections with their blocks.
    virtual void Destroy() { m_pSections.Free(); }
    virtual u32 GetSize() const;

    // The bar's section count.
    int NumSections() const;
    // The blocks of section i; null for a line without sections (a camera track).
    const LineSection* Section(int i) const { return i >= 0 && i < m_pSections.Count() ? &m_pSections[i] : nullptr; }

    ObjectFunctionLine* m_pObjectLine; // the parent
    OneAllocArray<LineSection> m_pSections;

protected:
    bool SerializeSections(Archive& ar);
    u32 SectionsSize() const;
};

// A function line whose blocks all carry out one message code with their own parameters
// (function-line type 0).
class SpecificMessageLine : public GeneralMessageLine
{
public:
    SpecificMessageLine() : m_dwMessageID(0xFFFFFFFF) {}

    u16 GetClassID() const override { return kSpecific; }
    // The message code before the sections from version 2, after them before (and headerless).
    bool Serialize(Archive& ar) override;
    u32 GetSize() const override;

    u32 m_dwMessageID;
};

// A line of the old camera tracks: no data and no sections; a line without blocks (type 2).
class CameraTrackLine : public GeneralMessageLine
{
public:
    u16 GetClassID() const override { return kCameraTrack; }
    bool Serialize(Archive&) override { return true; }
    u32 GetSize() const override { return sizeof(CameraTrackLine); }
};

// The lines of one object.
struct ObjectFunctionLine
{
    ObjectFunctionLine() : m_pTimeBar(nullptr) {}

    // Count, the lines with their types, a reserved u16 and the object's handle.
    bool Serialize(Archive& ar);
    void Fixup();
    // Releases the object and frees the lines.
    void Destroy();
    u32 GetSize() const;

    int NumSections() const;
    Handle<ControlledObject> GetObject() const { return m_hObject; }
    int NumLines() const { return m_ppLines.Count(); }
    GeneralMessageLine* Line(int i) const { return m_ppLines[i]; }

    TimeBar* m_pTimeBar; // the owner
    // The object the lines drive: bound to the objects of the scene the bar is locked for.
    Handle<ControlledObject> m_hObject;
    OneAllocArray<GeneralMessageLine*, MemAllocator, ArrayHelpers::OwnedPointers<GeneralMessageLine>> m_ppLines;
};

class TimeBar : public Resource
{
    VEK_DECLARE_CLASS(TimeBar)

    TimeBar();
    ~TimeBar() override;

    // Reads or writes the payload: a "TIMB" chunk (versions 4 to 1, always written at 4) or, when
    // the payload does not begin with "TIMB", a headerless body. Reading charges the tree's size
    // to the class's memory in use; a refused header or a body that cannot be read fails the load
    // and leaves the bar empty.
    void Serialize(Archive& ar) override;
    // The body in the archive's version.
    bool InternalSerialize(Archive& ar);
    void Fixup() override;
    // Unbinds the scene and unloads (Resource::Discard), then frees the tree.
    void Discard() override;
    // The tree of the class is one for every time bar.
    void SetResourceTree(ResourceTree* tree) override { m_pTBResourceTree = tree; }
    ResourceTree* GetResourceTree() const override { return m_pTBResourceTree; }
    // Gives back the charged size, releases the objects and frees the tree.
    void Cleanup();

    // What the tree charges to the class's memory in use.
    u32 GetSizeof() const;
    u8 TimeBarType() const { return m_byType; }
    int NumSections() const { return m_aSections.Count(); }
    const SectionInfo& Section(int i) const { return m_aSections[i]; }
    int NumLines() const { return m_pLines.Count(); }
    const ObjectFunctionLine& Line(int i) const { return m_pLines[i]; }

    // The players holding the bar: its tree is discarded only when the last one ends, so that no
    // player frees the tree another is walking.
    void AddPlayer() { ++m_nPlayers; }
    // One player less; true when it was the last.
    bool RemovePlayer() { return m_nPlayers == 0 || --m_nPlayers == 0; }

    OneAllocArray<ObjectFunctionLine> m_pLines;
    ReAllocArray<SectionInfo> m_aSections;
    u8 m_byType;

    static ResourceTree* m_pTBResourceTree;

private:
    bool SerializeSections(Archive& ar);
    bool SerializeLines(Archive& ar);
    // Frees the tree without touching the memory in use (a read that failed charged nothing).
    void FreeTree();
    // Ends a failed read: the handles the archive queued into the tree go, then the tree.
    void AbandonRead(Archive& ar);

    u32 m_dwCharged; // the size charged by the last read, given back by Cleanup
    int m_nPlayers;
};
