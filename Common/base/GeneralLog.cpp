/*
 * Defines the general log, whose lines go to the installed file system's log output.
 */
#include "Common/base/GeneralLog.h"

LogStream Common::M_Log("#ff0000:Common");
