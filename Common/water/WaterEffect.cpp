#include "Common/water/WaterEffect.h"

VEK_DEFINE_ABSTRACT_CLASS(WaterEffect, PR_Object, "WaterEffect")

WaterEffect::~WaterEffect()
{
    delete m_pData;
}
