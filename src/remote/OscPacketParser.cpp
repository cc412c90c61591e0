/*
 * Decodes the bytes of one datagram into a JUCE OSC message or bundle, or into nothing when a part
 * is malformed. parse checks the overall size and builds a reader; readElement looks at the first
 * byte and hands over to readBundle or readMessage. readBundle cuts a smaller reader out for each
 * element and calls readElement one level deeper, so an element cannot read past its own size and
 * the recursion is bounded. Reads move a position forward, so fields must be read in packet order.
 */
#include "remote/OscPacketParser.h"

#include "document/Utf8Text.h"

#include <cstring>

namespace detail
{
/** A bounded reader of the big-endian, four-byte aligned fields of OSC; every failure is a refusal. */
class OscFieldReader
{
public:
    // Borrows the bytes without copying them: they must outlive this reader and the ones made by
    // take.
    OscFieldReader (const uint8_t* start, size_t length)
        : data (start)
        , size (length)
    {
    }

    // Cannot wrap below zero, because position is moved only after a check against this value. New
    // read methods must keep to that.
    size_t remaining() const noexcept { return size - position; }
    bool isExhausted() const noexcept { return position >= size; }

    bool readUint32 (uint32_t& value)
    {
        if (remaining() < 4)
            return false;
        value = (uint32_t (data[position]) << 24) | (uint32_t (data[position + 1]) << 16) |
                (uint32_t (data[position + 2]) << 8) | uint32_t (data[position + 3]);
        position += 4;
        return true;
    }

    // The high word comes first. With only four bytes left, those are consumed before the refusal,
    // so a caller cannot go on reading after a failure.
    bool readUint64 (uint64_t& value)
    {
        uint32_t high = 0, low = 0;
        if (!readUint32 (high) || !readUint32 (low))
            return false;
        value = (uint64_t (high) << 32) | low;
        return true;
    }

    /** A zero-terminated string padded with zeros to a multiple of four bytes, valid UTF-8. */
    bool readString (juce::String& text)
    {
        // The search ends with this reader, so an unterminated string inside a bundle element
        // cannot borrow a zero from the element after it.
        const auto* start = data + position;
        const auto* end = static_cast<const uint8_t*> (std::memchr (start, 0, remaining()));
        if (end == nullptr)
            return false;

        const auto length = (size_t) (end - start);
        // Adding 4 before rounding down leaves room for the terminator: 3 characters take 4 bytes,
        // 4 take 8, and an empty string takes 4.
        const auto padded = (length + 4) & ~size_t (3);
        if (padded > remaining())
            return false;
        for (auto i = length; i < padded; ++i)
            if (start[i] != 0)
                return false;

        // The framework's text handling assumes well-formed UTF-8; a peer's bytes need not be.
        const auto* chars = reinterpret_cast<const char*> (start);
        if (!Utf8Text::isWellFormed (std::string_view (chars, length)))
            return false;

        text = juce::String::fromUTF8 (chars, (int) length);
        position += padded;
        return true;
    }

    bool readBlob (juce::MemoryBlock& blob)
    {
        uint32_t length = 0;
        if (!readUint32 (length) || length > remaining())
            return false;
        // A blob has no terminator, so 4 bytes stay 4 and 5 take 8. The length was compared with
        // the remaining bytes first, which keeps a huge claimed length out of this sum.
        const auto padded = ((size_t) length + 3) & ~size_t (3);
        if (padded > remaining())
            return false;
        for (auto i = (size_t) length; i < padded; ++i)
            if (data[position + i] != 0)
                return false;

        blob.replaceAll (data + position, length);
        position += padded;
        return true;
    }

    /** A reader over the next `length` bytes, which this reader then skips. */
    std::optional<OscFieldReader> take (size_t length)
    {
        if (length > remaining())
            return std::nullopt;
        OscFieldReader part (data + position, length);
        position += length;
        return part;
    }

    // The 0 given at the end cannot be taken for the "#" that marks a bundle.
    uint8_t peek() const noexcept { return isExhausted() ? 0 : data[position]; }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

// The tag decides how many bytes are consumed. An unknown tag has an unknown size, so nothing
// after it could be located.
std::optional<juce::OSCArgument> readArgument (OscFieldReader& reader, char type)
{
    switch (type)
    {
        case 'i':
        {
            uint32_t bits = 0;
            if (!reader.readUint32 (bits))
                return std::nullopt;
            return juce::OSCArgument ((juce::int32) bits);
        }
        case 'f':
        {
            uint32_t bits = 0;
            if (!reader.readUint32 (bits))
                return std::nullopt;
            float value = 0.0f;
            // Copies the bit pattern instead of converting the number: 0x3f800000 becomes 1.0f.
            // readUint32 has already put the bytes in native order.
            std::memcpy (&value, &bits, sizeof (value));
            return juce::OSCArgument (value);
        }
        case 's':
        {
            juce::String text;
            if (!reader.readString (text))
                return std::nullopt;
            return juce::OSCArgument (text);
        }
        case 'b':
        {
            juce::MemoryBlock blob;
            if (!reader.readBlob (blob))
                return std::nullopt;
            return juce::OSCArgument (std::move (blob));
        }
        case 'r':
        {
            uint32_t bits = 0;
            if (!reader.readUint32 (bits))
                return std::nullopt;
            return juce::OSCArgument (juce::OSCColour::fromInt32 (bits));
        }
        default:
            return std::nullopt;
    }
}

std::optional<juce::OSCMessage> readMessage (OscFieldReader& reader)
{
    juce::String addressText;
    if (!reader.readString (addressText) || !addressText.startsWithChar ('/'))
        return std::nullopt;

    // Address patterns are printable ASCII; anything else is refused before the framework reads it.
    for (auto p = addressText.getCharPointer(); !p.isEmpty();)
        if (const auto ch = p.getAndAdvance(); ch < 0x21 || ch > 0x7e)
            return std::nullopt;

    // Some senders leave out the type tags of a message without arguments.
    juce::String typeTags (",");
    // An exhausted reader keeps the "," set above, and the argument loop then runs zero times.
    if (!reader.isExhausted() && !reader.readString (typeTags))
        return std::nullopt;
    if (!typeTags.startsWithChar (','))
        return std::nullopt;

    // A peer's pattern may hold characters OSC does not allow; the framework refuses them by throwing.
    std::optional<juce::OSCMessage> message;
    try
    {
        message.emplace (juce::OSCAddressPattern (addressText));
    }
    catch (const juce::OSCException&)
    {
        return std::nullopt;
    }

    // The framework drops empty parts: "/" alone names nothing.
    if (message->getAddressPattern().toString().isEmpty())
        return std::nullopt;

    // Index 0 is the comma. The values lie in tag order without separators, so ",if" reads four
    // bytes as an integer and the next four as a float.
    for (int i = 1; i < typeTags.length(); ++i)
    {
        const auto type = typeTags[i];
        // Without this test the cast to char could fold a wider character onto a tag letter:
        // U+0169 would end up as "i".
        if (type > 127)
            return std::nullopt;
        auto argument = readArgument (reader, (char) type);
        if (!argument.has_value())
            return std::nullopt;
        message->addArgument (std::move (*argument));
    }
    return message;
}

// Declared ahead because readBundle and readElement call each other.
std::optional<juce::OSCBundle::Element> readElement (OscFieldReader& reader, int depth);

std::optional<juce::OSCBundle> readBundle (OscFieldReader& reader, int depth)
{
    juce::String header;
    uint64_t timeTag = 0;
    // The outermost bundle has depth 0, so with a limit of 8 the depths 0 to 7 are read and a
    // ninth level is refused before any of its bytes are.
    if (depth >= OscPacketParser::maxBundleDepth || !reader.readString (header) || header != "#bundle" ||
        !reader.readUint64 (timeTag))
        return std::nullopt;

    juce::OSCBundle bundle { juce::OSCTimeTag (timeTag) };
    // A bundle may end right after its time tag; it then has no elements and is accepted.
    while (!reader.isExhausted())
    {
        uint32_t elementSize = 0;
        // The smallest element still has to hold one four-byte field, and a multiple of four keeps
        // the next size field aligned.
        if (!reader.readUint32 (elementSize) || elementSize < 4 || elementSize % 4 != 0)
            return std::nullopt;
        auto part = reader.take (elementSize);
        if (!part.has_value())
            return std::nullopt;
        auto element = readElement (*part, depth + 1);
        if (!element.has_value())
            return std::nullopt;
        bundle.addElement (*element);
    }
    return bundle;
}

std::optional<juce::OSCBundle::Element> readElement (OscFieldReader& reader, int depth)
{
    // An address has to start with "/", so the first byte is enough to tell the two kinds apart.
    if (reader.peek() == '#')
    {
        if (auto bundle = readBundle (reader, depth))
            return juce::OSCBundle::Element (std::move (*bundle));
        return std::nullopt;
    }
    if (auto message = readMessage (reader))
        return juce::OSCBundle::Element (std::move (*message));
    return std::nullopt;
}
} // namespace detail

std::optional<juce::OSCBundle::Element> OscPacketParser::parse (const void* data, size_t size)
{
    if (data == nullptr || size < 4 || size % 4 != 0)
        return std::nullopt;

    detail::OscFieldReader reader (static_cast<const uint8_t*> (data), size);
    return detail::readElement (reader, 0);
}
