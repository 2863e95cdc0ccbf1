/*
 * Walks both names while their lowered characters match; the first mismatch, or the end of a,
 * decides the sign.
 */
#include "Common/base/StringCompare.h"

int S_Gen::StriCmp(const char* a, const char* b)
{
    while (*a && LowerCaseAscii(*a) == LowerCaseAscii(*b))
    {
        ++a;
        ++b;
    }
    const s8 x = s8(LowerCaseAscii(*a));
    const s8 y = s8(LowerCaseAscii(*b));
    return x == y ? 0 : (x < y ? -1 : 1);
}
