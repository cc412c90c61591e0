// A time typed into the control bar's clock, and the clock text of the time it gives.
#include "FuzzInput.h"
#include "ui/controls/ClockTimeText.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The clock field takes a few characters; longer inputs find nothing new. What the user types
    // reaches the parser as a string of valid UTF-8, so other bytes are not a typed time.
    if (size > 64 || ! juce::CharPointer_UTF8::isValidString ((const char*) data, (int) size))
        return 0;

    const auto typed = juce::String::fromUTF8 ((const char*) data, (int) size);
    const float seconds = ClockTimeText::parse (typed);
    if (! std::isfinite (seconds))
        std::abort();

    const auto shown = ClockTimeText::format (seconds);
    if (shown.length() < 10)
        std::abort();
    return 0;
}
