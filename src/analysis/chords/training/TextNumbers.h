#pragma once

#include <charconv>
#include <cmath>
#include <string_view>
#include <type_traits>

namespace text_numbers
{
/** Parses all of `text` as one number in the C locale's plain form (a leading '+' allowed); false for
    empty text, trailing characters, a value out of the type's range, or a real that is not finite. */
template <typename Number>
bool parse (std::string_view text, Number& value)
{
    if (! text.empty() && text.front() == '+')
        text.remove_prefix (1);
    if (text.empty())
        return false;

    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    if constexpr (std::is_floating_point_v<Number>)
        return std::isfinite (value);
    return true;
}
} // namespace text_numbers
