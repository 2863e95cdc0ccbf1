#include "Common/render/MaterialState.h"

MaterialState::MaterialState() : Flags16(0), m_nMatCount(0) {}
