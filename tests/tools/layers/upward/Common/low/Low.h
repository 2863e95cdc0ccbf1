#pragma once
// A lower library reaching up.
#include "Common/high/High.h"
