/*
 * Holds the start-up hook of ScriptCallMethod, which has nothing to do.
 */
#include "Common/object/ScriptCallMethod.h"

void ScriptCallMethod::PreInit()
{
}
