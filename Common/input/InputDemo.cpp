/*
 * Records and plays back input as a byte stream of tagged records. Each Record call packs a Record
 * into the buffer through Encode in the current layout. Finish appends an end record and writes
 * the archive, and Load reads the archive back, converting older layouts. VisitPayload is the one
 * description of each record's fields, driven by a counter, a packer, an unpacker or the archive.
 * Playback walks the buffer with Decode: PlayFrameTime plays everything up to a frame-time record
 * and returns its dt, and PlayInput plays one reading's records.
 */
#include "Common/input/InputDemo.h"

#include <cstdio>
#include <cstring>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/Diagnostics.h"
#include "Common/input/InputDevice.h"
#include "Common/base/Memory.h"

namespace
{
constexpr u32 kDemoMagic = ArchiveMagic("DEMO");
constexpr u32 kFirstCapacity = 32;
// Doubling of the buffer stops at this many bytes.
constexpr u32 kMaxCapacity = 0x40000000;
// One tag byte plus the tag-1 payload of four f32 and a u32: 1 + 16 + 4.
constexpr u32 kMaxRecordBytes = 21; // a tag and the largest payload

constexpr u16 kCurrentVersion = 3;

// Visits a record's payload fields in their stored order for the chunk version (the buffer holds
// them in the current version's order). Before version 3 a tag-1 record has no second stick;
// in version 1 a tag-2 record holds a u16 bit index instead of the mask. False for an unknown tag.
template <class Visitor>
bool VisitPayload(InputDemo::Record& record, u16 version, Visitor& visit)
{
    switch (record.m_nTag)
    {
    case InputDemo::TAG_FRAME_TIME:
        visit(record.m_fTime);
        return true;
    case InputDemo::TAG_AXES_BUTTONS:
        // Version 3 stores four axis floats and earlier versions store two; the second stick's
        // floats then keep their zero start.
        for (int i = 0; i < (version >= 3 ? 4 : 2); ++i)
            visit(record.m_afAxes[i]);
        visit(record.m_dwBits);
        return true;
    case InputDemo::TAG_BUTTON_EVENT:
        if (version >= 2)
            visit(record.m_dwBits);
        else
        {
            u16 index = 0;
            visit(index);
            // A version-1 bit index becomes a one-bit mask, so index 5 gives 0x20; an index of 32
            // or more gives no bits.
            record.m_dwBits = index < 32 ? 1u << index : 0u;
        }
        visit(record.m_nEventFlags);
        return true;
    case InputDemo::TAG_NEW_SCENE:
    case InputDemo::TAG_END:
        return true;
    default:
        return false;
    }
}

// Adds up field sizes only, so PayloadSize needs no real data.
struct Counter
{
    u32 m_nSize = 0;
    template <typename T>
    void operator()(T&) { m_nSize += sizeof(T); }
};

struct Packer
{
    u8 m_aBytes[kMaxRecordBytes];
    u32 m_nSize = 0;
    template <typename T>
    void operator()(const T& value)
    {
        S_Mem::Copy(m_aBytes + m_nSize, &value, sizeof value);
        m_nSize += sizeof value;
    }
};

struct Unpacker
{
    // Reads fields in order from the buffer; Decode checks beforehand that they lie within it.
    const u8* m_pAt;
    template <typename T>
    void operator()(T& value)
    {
        S_Mem::Copy(&value, m_pAt, sizeof value);
        m_pAt += sizeof value;
    }
};

struct ArchiveField
{
    Archive& m_Archive;
    template <typename T>
    void operator()(T& value) { m_Archive.Serialize(value); }
};

// A played record's effect on the device.
void PlayOnto(const InputDemo::Record& record, InputDevice& device)
{
    switch (record.m_nTag)
    {
    case InputDemo::TAG_AXES_BUTTONS:
        device.SetAxis(InputDevice::AXIS_MAIN, Vector3(record.m_afAxes[0], record.m_afAxes[1], 0.0f));
        device.SetAxis(InputDevice::AXIS_SECOND, Vector3(record.m_afAxes[2], record.m_afAxes[3], 0.0f));
        device.m_Buttons.m_dwFlags = record.m_dwBits;
        break;
    case InputDemo::TAG_BUTTON_EVENT:
        // The event is appended at the history's current time, which ReadInput sets for the
        // reading before playback.
        device.m_ButtonHistory.Append(device.m_ButtonHistory.m_fTime, record.m_dwBits, record.m_nEventFlags);
        break;
    case InputDemo::TAG_NEW_SCENE:
        device.Reset();
        break;
    default:
        break;
    }
}

bool Refuse(const char* fault)
{
    ErrorDialog(fault, __FILE__, __LINE__);
    return false;
}

// Bytes of a record's payload as stored in the version; -1 for an unknown tag.
int PayloadSize(u8 tag, u16 version)
{
    // A zeroed record of the tag is run through the counter: tag 1 gives 20 bytes in version 3 and
    // 12 before it, and tag 2 gives 3 in version 1 and 5 after it.
    InputDemo::Record record = {tag, 0.0f, {}, 0, 0};
    Counter counter;
    return VisitPayload(record, version, counter) ? int(counter.m_nSize) : -1;
}
}

InputDemo::InputDemo(const char* fileName, bool playing)
    : m_pBuffer(nullptr), m_nCapacity(0), m_nSize(0), m_nPosition(0), m_bEnd(false), m_bPlaying(playing)
{
    m_szFileName[0] = 0;
    if (VEK_ASSERT(fileName && std::strlen(fileName) <= kMaxFileName))
        std::snprintf(m_szFileName, sizeof m_szFileName, "%s", fileName);
}

InputDemo::~InputDemo()
{
    S_Mem::Free(m_pBuffer);
}

bool InputDemo::IsPlaying() const
{
    return m_bPlaying;
}

bool InputDemo::Load()
{
    Archive ar;
    if (!ar.Open(m_szFileName, 0, kDemoMagic, DemoVersions))
        return false;
    Serialize(ar);
    return ar.Close() && m_nSize != 0;
}

bool InputDemo::Finish()
{
    Encode({TAG_END, 0.0f, {}, 0, 0});
    Archive ar;
    if (!ar.Open(m_szFileName, Archive::Writing, kDemoMagic, DemoVersions))
        return false;
    Serialize(ar);
    return ar.Close();
}

void InputDemo::RecordFrameTime(f32 dt)
{
    Encode({TAG_FRAME_TIME, dt, {}, 0, 0});
}

void InputDemo::RecordAxesAndButtons(const InputDevice& device)
{
    const Vector3& main = device.m_Axis[InputDevice::AXIS_MAIN].m_vAxis;
    const Vector3& second = device.m_Axis[InputDevice::AXIS_SECOND].m_vAxis;
    Encode({TAG_AXES_BUTTONS, 0.0f, {main.x, main.y, second.x, second.y}, device.m_Buttons.m_dwFlags, 0});
}

void InputDemo::RecordNewScene()
{
    Encode({TAG_NEW_SCENE, 0.0f, {}, 0, 0});
}

f32 InputDemo::PlayFrameTime(InputDevice* device)
{
    PlayRecords(device, false);
    Record record;
    // Playback stopped before a frame-time record, so the next record is that frame time unless
    // the end was reached.
    if (m_bEnd || !Decode(record))
        return -1.0f;
    return record.m_fTime;
}

void InputDemo::PlayInput(InputDevice& device)
{
    PlayRecords(&device, true);
}

void InputDemo::PlayRecords(InputDevice* device, bool readingOnly)
{
    while (!m_bEnd)
    {
        // The tag is peeked, not consumed, so a frame-time or new-scene record stays for the next
        // call. Past the last byte it reads as an end record, but Decode then fails and playback
        // stops with a report.
        const u8 next = m_nPosition < m_nSize ? m_pBuffer[m_nPosition] : u8(TAG_END);
        if (next == TAG_FRAME_TIME || (readingOnly && next == TAG_NEW_SCENE))
            return;
        Record record;
        if (!Decode(record))
            return StopPlaying("Input demo record is cut short");
        if (record.m_nTag == TAG_END)
            m_bEnd = true;
        else if (device)
            PlayOnto(record, *device);
    }
}

void InputDemo::StopPlaying(const char* fault)
{
    ErrorDialog(fault, __FILE__, __LINE__);
    // m_bEnd makes later calls play nothing, and PlayFrameTime then returns -1.
    m_bEnd = true;
}

void InputDemo::Encode(const Record& record)
{
    Record copy = record;
    Packer packed;
    packed(copy.m_nTag);
    VisitPayload(copy, kCurrentVersion, packed);
    // An empty buffer starts at 32 bytes; with 60 bytes held and a capacity of 64, a 21-byte
    // record needs 81 and doubles the capacity to 128.
    const u32 needed = m_nSize + packed.m_nSize;
    if (needed > m_nCapacity)
    {
        u32 capacity = m_nCapacity ? m_nCapacity : kFirstCapacity;
        while (capacity < needed && capacity < kMaxCapacity)
            capacity *= 2;
        // If doubling can't reach the need, no memory is requested, the assertion reports it and
        // the record is left out.
        u8* grown = capacity < needed ? nullptr : static_cast<u8*>(S_Mem::Realloc(m_pBuffer, capacity));
        if (!VEK_ASSERT(grown))
            return;
        m_pBuffer = grown;
        m_nCapacity = capacity;
    }
    S_Mem::Copy(m_pBuffer + m_nSize, packed.m_aBytes, packed.m_nSize);
    m_nSize = needed;
}

bool InputDemo::Decode(Record& record)
{
    if (m_nPosition >= m_nSize)
        return false;
    record = {m_pBuffer[m_nPosition], 0.0f, {}, 0, 0};
    const int payload = PayloadSize(record.m_nTag, kCurrentVersion);
    // The tag byte and the whole payload must lie inside the held bytes: with 5 bytes left, a
    // tag-1 record of 1 + 20 bytes fails.
    if (payload < 0 || u32(payload) >= m_nSize - m_nPosition)
        return false;
    Unpacker unpacker{m_pBuffer + m_nPosition + 1};
    VisitPayload(record, kCurrentVersion, unpacker);
    m_nPosition += 1 + u32(payload);
    return true;
}

void InputDemo::Serialize(Archive& ar)
{
    // Writing stores the current capacity, which Encode keeps at or above the bytes held.
    u32 capacity = m_nCapacity;
    ar.Serialize(capacity);
    if (ar.IsLoading())
    {
        // On failure the buffer is emptied and the archive is marked failed, so Load returns
        // false.
        if (!ReadRecords(ar, capacity, ar.Version()))
        {
            m_nSize = 0;
            ar.Fail();
        }
        return;
    }
    // Writing walks the buffer from the start with Decode and restores the playback position
    // afterwards.
    const u32 position = m_nPosition;
    m_nPosition = 0;
    ArchiveField field{ar};
    Record record;
    while (Decode(record))
    {
        ar.Serialize(record.m_nTag);
        VisitPayload(record, kCurrentVersion, field);
        // Writing stops after the end record; any bytes after it are not written.
        if (record.m_nTag == TAG_END)
            break;
    }
    m_nPosition = position;
}

// Reads records up to the end record into the emptied buffer, converting older versions to the
// current form. The stored records must lie within the stored capacity.
bool InputDemo::ReadRecords(Archive& ar, u32 capacity, u16 version)
{
    m_nSize = 0;
    m_nPosition = 0;
    m_bEnd = false;
    ArchiveField field{ar};
    for (u32 stored = 0;;)
    {
        Record record = {0, 0.0f, {}, 0, 0};
        ar.Serialize(record.m_nTag);
        if (ar.IsFailed())
            return false;
        const int payload = PayloadSize(record.m_nTag, version);
        if (payload < 0)
            return Refuse("Unknown record in input demo");
        // Bytes are counted in the stored version's sizes: against a capacity of 32, two version-3
        // tag-1 records (21 + 21 = 42) are refused.
        stored += 1 + u32(payload);
        if (stored > capacity)
            return Refuse("Input demo records overrun their buffer");
        VisitPayload(record, version, field);
        if (ar.IsFailed())
            return false;
        // The record is re-encoded in the current layout, so a version-2 tag-1 record of 13 bytes
        // takes 21 in the buffer.
        Encode(record);
        // Only the end record finishes loading; otherwise reading goes on until the archive fails
        // or the capacity is passed.
        if (record.m_nTag == TAG_END)
            return true;
    }
}
