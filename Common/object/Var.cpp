#include "Common/object/Var.h"

VEK_DEFINE_ABSTRACT_CLASS(Var, BaseCommon, nullptr)
