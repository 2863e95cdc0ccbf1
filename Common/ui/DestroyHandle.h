#pragma once
// Ends what a handle holds and lets it go: the owners of the menu's pages, entries, icons and
// boxes end them this way.

#include "Common/object/Handle.h"

template <class T>
void DestroyAndRelease(Handle<T>& handle)
{
    if (handle.IsValid())
        handle->Destroy();
    handle = Handle<T>();
}
