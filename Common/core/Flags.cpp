/*
 * Serializes a flag word as sizeof(T) raw bytes, instantiated for 32-, 16- and 8-bit words.
 */
#include "Common/core/Flags.h"

#include "Common/core/Archive.h"

template <typename T>
void FlagWord<T>::Serialize(Archive& ar)
{
    ar.Serialize(&m_dwFlags, sizeof(T), 1);
}

template class FlagWord<u32>;
template class FlagWord<u16>;
template class FlagWord<u8>;
