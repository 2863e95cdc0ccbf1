/*
 * Stores a flag word as sizeof(T) raw bytes, instantiated here for the 32, 16 and 8-bit widths.
 */
#include "Common/base/Flags.h"

#include "Common/base/Archive.h"

template <typename T>
void FlagWord<T>::Serialize(Archive& ar)
{
    ar.Serialize(&m_dwFlags, sizeof(T), 1);
}

template class FlagWord<u32>;
template class FlagWord<u16>;
template class FlagWord<u8>;
