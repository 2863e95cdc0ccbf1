/*
 * Holds the one installed host; installing replaces it and returns the previous one.
 */
#include "Common/player/PlayerHost.h"

PlayerHost* PlayerHost::sm_pHost = nullptr;

PlayerHost* PlayerHost::Install(PlayerHost* host)
{
    PlayerHost* previous = sm_pHost;
    sm_pHost = host;
    return previous;
}
