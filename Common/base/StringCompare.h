#pragma once
// Letter-case-blind comparison of names (ASCII letters only), as file and resource names compare.

#include "Common/base/Types.h"

// c in lower case when it is one of A to Z; any other character unchanged.
inline char LowerCaseAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

class S_Gen
{
public:
    // 0 when a and b are equal without regard to letter case (A to Z only); otherwise 1 or -1 as
    // the first differing lower-cased characters compare as signed bytes.
    static int StriCmp(const char* a, const char* b);
};
