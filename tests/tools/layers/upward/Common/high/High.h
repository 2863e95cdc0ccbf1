#pragma once
#include "Common/low/Low.h"
