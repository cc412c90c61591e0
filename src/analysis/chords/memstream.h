#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>

/** A read-only stream buffer over a caller's bytes, without a copy; the bytes must outlive it.
    It can also tell and set its read position, which the model readers use to find how many
    bytes are left.
*/
class membuf : public std::streambuf
{
public:
    membuf (const void* data, std::size_t size)
    {
        auto* begin = static_cast<char*> (const_cast<void*> (data));
        setg (begin, begin, begin + size);
    }

protected:
    pos_type seekoff (off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override
    {
        if ((which & std::ios_base::in) == 0)
            return pos_type (off_type (-1));

        const off_type base = direction == std::ios_base::beg   ? 0
                              : direction == std::ios_base::cur ? gptr() - eback()
                                                                : egptr() - eback();
        return seekpos (pos_type (base + offset), which);
    }

    pos_type seekpos (pos_type position, std::ios_base::openmode which) override
    {
        const off_type offset = position;
        if ((which & std::ios_base::in) == 0 || offset < 0 || offset > egptr() - eback())
            return pos_type (off_type (-1));

        setg (eback(), eback() + offset, egptr());
        return position;
    }
};

/** An input stream that reads a caller's bytes in place (through a membuf); the bytes must
    outlive the stream. The embedded chord models are parsed through it. */
class memstream : public std::istream
{
public:
    memstream (const void* data, std::size_t size)
        : std::istream (nullptr), buffer (data, size)
    {
        rdbuf (&buffer);
    }

private:
    membuf buffer;
};
