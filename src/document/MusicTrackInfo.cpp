#include "document/MusicTrackInfo.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

namespace MusicTrackInfoDetail
{
/** The largest cover, in pixels, that is decoded at all. */
constexpr int maxCoverPixels = 8192 * 8192;

/** True for what the framework would take for a PNG: its first four bytes, whatever follows them. */
/** True for whatever the framework's image loader would hand its PNG reader: it looks only at the
    "PNG" after the first byte, so a damaged first byte must not slip past this check.
*/
bool isPng (const juce::MemoryBlock& bytes)
{
    static const juce::uint8 name[] { 'P', 'N', 'G' };
    return bytes.getSize() >= 4 && std::memcmp (static_cast<const char*> (bytes.getData()) + 1, name, sizeof (name)) == 0;
}

/** PNG covers are decoded here rather than by the framework: with the system's libpng loaded beside
    it, the framework's PNG reader crashes on a picture whose header is damaged.
*/
juce::Image decodePng (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const stbi_uc*> (bytes.getData());
    const auto size = (int) juce::jmin (bytes.getSize(), (size_t) std::numeric_limits<int>::max());
    int width = 0, height = 0, channels = 0;
    if (!MusicTrackInfo::pngChunksFitInBytes (bytes))
        return {};
    if (stbi_info_from_memory (data, size, &width, &height, &channels) == 0 || width <= 0 || height <= 0
        || (juce::int64) width * height > maxCoverPixels)
        return {};

    auto* pixels = stbi_load_from_memory (data, size, &width, &height, &channels, 4);
    if (pixels == nullptr)
        return {};

    juce::Image image (juce::Image::ARGB, width, height, false);
    {
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = pixels + ((size_t) y * (size_t) width + (size_t) x) * 4;
                out.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2], p[3]));
            }
    }
    stbi_image_free (pixels);
    return image;
}
} // namespace MusicTrackInfoDetail

bool MusicTrackInfo::pngChunksFitInBytes (const juce::MemoryBlock& bytes)
{
    // After the 8-byte signature each chunk is its length, its type, its data and a checksum.
    constexpr size_t signatureSize = 8, headerSize = 8;
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();

    for (auto position = signatureSize; position + headerSize <= size;)
    {
        const auto length = (size_t) juce::ByteOrder::bigEndianInt (data + position);
        if (length > size - position - headerSize)
            return false;
        if (std::memcmp (data + position + 4, "IEND", 4) == 0)
            break;
        position += headerSize + length + 4;
    }
    return true;
}

juce::Image MusicTrackInfo::decodeCover (const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
        return {};
    if (MusicTrackInfoDetail::isPng (bytes))
        return MusicTrackInfoDetail::decodePng (bytes);
    return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
}

int MusicTrackInfo::getThumbnailWidth (int coverWidth, int coverHeight, int thumbnailHeight)
{
    if (coverWidth <= 0 || coverHeight <= 0 || thumbnailHeight <= 0)
        return 1;

    const auto widest = (double) maxThumbnailWidthPerHeight * thumbnailHeight;
    return (int) juce::jlimit (1.0, widest, std::floor ((double) coverWidth * thumbnailHeight / coverHeight));
}

void MusicTrackInfo::deriveArtwork (int thumbnailHeight)
{
    artworkImage = decodeCover (tags.artwork);
    thumbnail = {};
    thumbnailInner = {};
    colourScheme = {};

    if (artworkImage.isValid() && thumbnailHeight > 0)
    {
        const auto width = getThumbnailWidth (artworkImage.getWidth(), artworkImage.getHeight(), thumbnailHeight);
        thumbnail = artworkImage.rescaled (width, thumbnailHeight,
                                           juce::Graphics::ResamplingQuality::highResamplingQuality);

        const auto inner = juce::Rectangle<int> (1, 1, juce::jmax (0, thumbnail.getWidth() - 2),
                                                 juce::jmax (0, thumbnail.getHeight() - 2));
        if (!inner.isEmpty())
            thumbnailInner = thumbnail.getClippedImage (inner);

        // A cover with no pixel opaque enough to take colours from has no scheme of its own.
        try
        {
            colourScheme = computeArtworkColourScheme (thumbnailInner);
        }
        catch (const std::runtime_error&)
        {
            colourScheme = {};
        }
    }

    artworkReady = true;
}
