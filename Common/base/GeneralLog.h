#pragma once
// The general log: the stream every subsystem without a log of its own writes to.

#include "Common/base/LogStream.h"

namespace Common
{
// The general log.
extern LogStream M_Log;
}
