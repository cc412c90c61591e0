#include "document/MusicTrackInfo.h"

#include <stdexcept>

void MusicTrackInfo::deriveArtwork (int thumbnailHeight)
{
    artworkImage = tags.artwork.isEmpty()
                       ? juce::Image()
                       : juce::ImageFileFormat::loadFrom (tags.artwork.getData(), tags.artwork.getSize());
    thumbnail = {};
    thumbnailInner = {};
    colourScheme = {};

    if (artworkImage.isValid() && thumbnailHeight > 0)
    {
        const auto width = (int) ((double) thumbnailHeight / artworkImage.getHeight() * artworkImage.getWidth());
        thumbnail = artworkImage.rescaled (juce::jmax (1, width), thumbnailHeight,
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
