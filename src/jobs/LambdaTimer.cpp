#include "jobs/LambdaTimer.h"

LambdaTimer::LambdaTimer (std::function<void()> onTick)
    : function (std::move (onTick))
{
}

LambdaTimer::~LambdaTimer()
{
    // Stopped before the function goes, so no tick can find it half destroyed.
    stopTimer();
}

void LambdaTimer::timerCallback()
{
    if (function)
        function();
}
