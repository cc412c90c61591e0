#include "document/MusicTrackInfo.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <jpeglib.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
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

/** True for what the framework's image loader would hand its JPEG reader. */
bool isJpeg (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    return bytes.getSize() >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

bool fitsCoverSize (int width, int height)
{
    return width > 0 && height > 0 && (juce::int64) width * height <= maxCoverPixels;
}

/** libjpeg's error manager, with the place its fatal-error handler jumps back to. */
struct JpegErrors
{
    jpeg_error_mgr manager; // first, so that the library's pointer to it is a pointer to this
    std::jmp_buf jumpBack;
};

[[noreturn]] void leaveJpegDecoding (j_common_ptr decoder)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (decoder->err)->jumpBack, 1);
}

void ignoreJpegMessage (j_common_ptr) {}
void ignoreJpegWarning (j_common_ptr, int) {}

/** Decodes a JPEG picture into RGB rows that the caller frees; false when the library reports an
    error. Only C objects live here, because an error jumps straight back to the start.
*/
bool decodeJpegPixels (const unsigned char* data, unsigned long size, unsigned char** pixelsOut, int* widthOut,
                       int* heightOut)
{
    jpeg_decompress_struct decoder;
    JpegErrors errors;
    unsigned char* volatile pixels = nullptr;

    decoder.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = leaveJpegDecoding;
    errors.manager.output_message = ignoreJpegMessage;
    errors.manager.emit_message = ignoreJpegWarning;

    if (setjmp (errors.jumpBack) != 0)
    {
        jpeg_destroy_decompress (&decoder);
        std::free (pixels);
        return false;
    }

    jpeg_create_decompress (&decoder);
    jpeg_mem_src (&decoder, data, size);

    // The header alone is read first: a damaged one stating 60000 x 60000 is refused before the
    // decoder reserves anything for that size.
    if (jpeg_read_header (&decoder, TRUE) != JPEG_HEADER_OK || !fitsCoverSize ((int) decoder.image_width,
                                                                               (int) decoder.image_height))
    {
        jpeg_destroy_decompress (&decoder);
        return false;
    }

    decoder.out_color_space = JCS_RGB;
    jpeg_start_decompress (&decoder);
    const auto rowBytes = (size_t) decoder.output_width * 3;
    pixels = static_cast<unsigned char*> (std::malloc (rowBytes * decoder.output_height));
    if (pixels == nullptr || decoder.output_components != 3)
    {
        jpeg_destroy_decompress (&decoder);
        std::free (pixels);
        return false;
    }

    while (decoder.output_scanline < decoder.output_height)
    {
        JSAMPROW row = pixels + rowBytes * decoder.output_scanline;
        jpeg_read_scanlines (&decoder, &row, 1);
    }

    jpeg_finish_decompress (&decoder);
    *widthOut = (int) decoder.output_width;
    *heightOut = (int) decoder.output_height;
    jpeg_destroy_decompress (&decoder);
    *pixelsOut = pixels;
    return true;
}

/** JPEG covers are decoded here rather than by the framework: built against the system's libjpeg,
    the framework's reader returns from the library's fatal-error handler, which the library does
    not allow, and a picture whose header is damaged then crashed the program. Its reader also made
    an image of the size the header states before reading a pixel.
*/
juce::Image decodeJpeg (const juce::MemoryBlock& bytes)
{
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    if (!decodeJpegPixels (static_cast<const unsigned char*> (bytes.getData()), (unsigned long) bytes.getSize(),
                           &pixels, &width, &height))
        return {};

    juce::Image image (juce::Image::RGB, width, height, false);
    {
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = pixels + ((size_t) y * (size_t) width + (size_t) x) * 3;
                out.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2]));
            }
    }
    std::free (pixels);
    return image;
}

/** The picture stb_image decodes from the bytes, as an ARGB image; a null image when it decodes none. */
juce::Image decodeWithStb (const stbi_uc* data, int size)
{
    int width = 0, height = 0, channels = 0;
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

/** Where a GIF picture's first frame begins (its image descriptor: ',', then its left, top, width and
    height, little-endian), or 0 when the bytes hold no frame before they end.
*/
size_t findFirstGifFrame (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();
    constexpr size_t headerSize = 13; // "GIF89a", the screen's size, flags, background, ratio
    if (size < headerSize || std::memcmp (data, "GIF8", 4) != 0)
        return 0;

    auto position = headerSize;
    if ((data[10] & 0x80) != 0)
        position += 3 * ((size_t) 2 << (data[10] & 7)); // the global colour table

    while (position < size)
    {
        const auto block = data[position];
        if (block == ',')
            return position + 10 <= size ? position : 0;
        if (block != '!' || position + 2 > size)
            return 0;

        // An extension: its label, then sub-blocks, each its length and its bytes, up to one of length 0.
        position += 2;
        while (position < size && data[position] != 0)
            position += 1 + (size_t) data[position];
        ++position;
    }
    return 0;
}

/** GIF covers are decoded here too: the framework's GIF reader reads before the start of its own
    buffer in every picture it decodes. The cover is the first frame, at the size it states, as the
    framework's reader gave it: the screen it is placed on is made the frame's size before decoding,
    so a damaged screen size neither enlarges the cover nor asks for a huge image.
*/
juce::Image decodeGif (const juce::MemoryBlock& bytes)
{
    const auto frame = findFirstGifFrame (bytes);
    if (frame == 0)
        return {};

    auto placed = bytes;
    auto* data = static_cast<juce::uint8*> (placed.getData());
    const auto width = data[frame + 5] | (data[frame + 6] << 8);
    const auto height = data[frame + 7] | (data[frame + 8] << 8);
    if (!fitsCoverSize (width, height))
        return {};

    std::memcpy (data + 6, data + frame + 5, 4); // the screen's size becomes the frame's
    std::memset (data + frame + 1, 0, 4);       // and the frame sits at its top left

    const auto size = (int) juce::jmin (placed.getSize(), (size_t) std::numeric_limits<int>::max());
    return decodeWithStb (data, size);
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
    if (stbi_info_from_memory (data, size, &width, &height, &channels) == 0 || !fitsCoverSize (width, height))
        return {};

    return decodeWithStb (data, size);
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
    if (MusicTrackInfoDetail::isJpeg (bytes))
        return MusicTrackInfoDetail::decodeJpeg (bytes);

    // No cover goes to the framework's readers: each of them misreads some pictures.
    return MusicTrackInfoDetail::decodeGif (bytes);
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
