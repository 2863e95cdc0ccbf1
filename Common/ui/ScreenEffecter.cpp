#include "Common/ui/ScreenEffecter.h"

ScreenEffect ScreenEffecter::sm_Effect = {0, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, Vector3(0.0f, 0.0f, 0.0f), ResourceHandle()};

void ScreenEffecter::SetEffect(ScreenEffect& effect)
{
    sm_Effect = effect;
}
