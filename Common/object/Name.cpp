#include "Common/object/Name.h"

#include "Common/base/Archive.h"
#include "Common/base/Memory.h"

char Name::tempstring[kLength];

const char* Name::Serialize(Archive& ar)
{
    if (ar.m_Flags.TestFlags(Archive::NoNameFields))
        return tempstring;
    // Files written here carry an empty name where the reader expects one.
    if (ar.IsWriting())
        S_Mem::Clear(tempstring, kLength);
    ar.Serialize(tempstring, 1, kLength);
    tempstring[kLength - 1] = 0;
    return tempstring;
}
