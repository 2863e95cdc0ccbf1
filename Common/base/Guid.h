#pragma once
// VEK_GUID: the 128-bit identity of every object that handles can point to. Objects made while
// the game runs take theirs from a run-time counter; objects read from files take the stored one.

#include <string>

#include "Common/base/Types.h"

class Archive;
class OutputStream;

struct VEK_GUID
{
    VEK_GUID() : Data1(0), Data2(0), Data3(0), Data4{} {}
    // With bNull the null GUID, otherwise the next run-time GUID. The second argument has no effect.
    VEK_GUID(bool bNull, bool unused) { Init(bNull, unused); }
    void Init(bool bNull, bool unused);

    // Data1 := a, Data2/Data3 := the halves of b, Data4 := the bytes of c then d, high byte first.
    void Set(u32 a, u32 b, u32 c, u32 d);

    bool operator==(const VEK_GUID& other) const;
    bool operator!=(const VEK_GUID& other) const { return !(*this == other); }
    bool IsNull() const { return *this == Null; }

    // 16 bytes in archive format 2 and later; older formats hold Data1 alone (read only).
    void Serialize(Archive& ar);
    // Stores the run-time counter, only in chunks of version 148 and later (saved games).
    static void SerializeDynamic(Archive& ar);

    u32 Data1;
    u16 Data2;
    u16 Data3;
    u8 Data4[8];

    static VEK_GUID Null;
    static VEK_GUID Dynamic; // the next run-time GUID
};

// "Null GUID", or the 36-character lower-case form 01020304-0506-0708-090a-0b0c0d0e0f10.
std::string GuidText(const VEK_GUID& guid);
OutputStream& operator<<(OutputStream& os, const VEK_GUID& guid);
