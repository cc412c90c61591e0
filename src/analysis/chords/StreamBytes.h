#pragma once

#include <cstdint>

/** The most whitespace-separated numbers that `bytes` of text can hold: each takes a character
    and a separator, the last one perhaps no separator. The text model readers check every count
    they read against it before they allocate. */
inline std::int64_t maxTextNumbers (std::int64_t bytes)
{
    return (bytes + 1) / 2;
}
