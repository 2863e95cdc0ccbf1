/*
 * Makes, compares, stores and prints GUIDs. A run-time GUID is a copy of the static Dynamic
 * counter, which Init then advances. SerializeDynamic saves and restores that counter with a saved
 * game, so identities handed out after loading continue from the stored value.
 */
#include "Common/base/Guid.h"

#include <cstdio>
#include <cstring>

#include "Common/base/Archive.h"
#include "Common/base/LogStream.h"

VEK_GUID VEK_GUID::Null;
VEK_GUID VEK_GUID::Dynamic;

namespace
{
constexpr u16 kFirstDynamicVersion = 148;
}

void VEK_GUID::Init(bool bNull, bool)
{
    if (bNull)
    {
        *this = Null;
        return;
    }
    *this = Dynamic;
    // Carries as a multiword counter: Data2 advances only when Data1 wraps to 0, and Data3 only
    // when Data2 wraps too. Data4 never changes.
    if (++Dynamic.Data1 == 0 && ++Dynamic.Data2 == 0)
        ++Dynamic.Data3;
}

void VEK_GUID::Set(u32 a, u32 b, u32 c, u32 d)
{
    Data1 = a;
    Data2 = u16(b >> 16);
    Data3 = u16(b & 0xFFFF);
    for (int i = 0; i < 4; ++i)
    {
        Data4[i] = u8(c >> (24 - 8 * i));
        Data4[4 + i] = u8(d >> (24 - 8 * i));
    }
}

bool VEK_GUID::operator==(const VEK_GUID& other) const
{
    // The 16 bytes (4+2+2+8) are compared as four words. They are copied out with memcpy rather
    // than read through a cast.
    u32 a[4], b[4];
    std::memcpy(a, this, sizeof a);
    std::memcpy(b, &other, sizeof b);
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

void VEK_GUID::Serialize(Archive& ar)
{
    // Old formats hold Data1 alone; the other fields stay zero.
    if (ar.IsLoading() && ar.Format() < 2)
    {
        *this = Null;
        ar.Serialize(Data1);
        return;
    }
    ar.Serialize(Data1);
    ar.Serialize(Data2);
    ar.Serialize(Data3);
    ar.Serialize(Data4, 1, sizeof Data4);
}

void VEK_GUID::SerializeDynamic(Archive& ar)
{
    if (ar.Version() >= kFirstDynamicVersion)
        Dynamic.Serialize(ar);
}

std::string GuidText(const VEK_GUID& guid)
{
    if (guid.IsNull())
        return "Null GUID";
    // 36 characters and the terminator fit.
    char text[40];
    const u8* d = guid.Data4;
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", unsigned(guid.Data1),
                  unsigned(guid.Data2), unsigned(guid.Data3), d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
    return text;
}

OutputStream& operator<<(OutputStream& os, const VEK_GUID& guid)
{
    return os << GuidText(guid).c_str() << dec;
}
