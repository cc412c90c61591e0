/*
 * Hands the embedded PNG to JUCE's image cache, which recognises it by the address of its bytes.
 */
#include "app/AppIcon.h"

#include <IconData.h>

juce::Image AppIcon::getImage()
{
    return juce::ImageCache::getFromMemory (IconData::app_icon_png, IconData::app_icon_pngSize);
}
