/*
 * Keeps the last picture that called for a repaint and asks for another when a field differs or
 * none is kept.
 */
#include "video/VideoRepaintGate.h"

namespace video
{
bool VideoRepaintGate::Picture::operator== (const Picture& other) const
{
    return serial == other.serial && state == other.state && ready == other.ready && active == other.active &&
           statusText == other.statusText;
}

bool VideoRepaintGate::needsRepaint (const Picture& now)
{
    if (painted.has_value() && *painted == now)
        return false;
    painted = now;
    return true;
}
} // namespace video
