// A time typed into the control bar's clock, and the clock text of the time it gives.
#include "FuzzInput.h"
#include "ui/controls/ClockTimeText.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The clock field takes a few characters; longer inputs find nothing new. What the user types
    // reaches the parser as a well-formed string, which the input is read into as a file would be
    // (the framework's own check lets overlong sequences through, which make a string whose bytes it
    // then miscounts).
    if (size > 64)
        return 0;

    const auto typed = lyrevale::fuzz::asText (data, size);
    const float seconds = ClockTimeText::parse (typed);
    if (! std::isfinite (seconds))
        std::abort();

    const auto shown = ClockTimeText::format (seconds);
    if (shown.length() < 10)
        std::abort();
    return 0;
}
