#pragma once

#include <cstdint>
#include <istream>
#include <optional>

/** The number of bytes between the read position of a seekable stream and its end, the position
    left as it was; no value for a stream that cannot tell its position. The model readers check
    every count they read against it before they allocate. */
inline std::optional<std::int64_t> remainingStreamBytes (std::istream& in)
{
    const auto position = in.tellg();
    if (position == std::istream::pos_type (-1))
        return std::nullopt;

    in.seekg (0, std::ios::end);
    const auto end = in.tellg();
    in.seekg (position);

    if (end == std::istream::pos_type (-1) || ! in)
        return std::nullopt;

    return (std::int64_t) (end - position);
}

/** The most whitespace-separated numbers that `bytes` of text can hold: each takes a character
    and a separator, the last one perhaps no separator. */
inline std::int64_t maxTextNumbers (std::int64_t bytes)
{
    return (bytes + 1) / 2;
}
