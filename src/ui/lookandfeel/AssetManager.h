#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SvgButton;

/** Turns embedded bytes (the program's PNG and SVG files) into images and drawables without copying
    them, finds and opens files of the "data" folder near the program, builds icon buttons and
    restyles a drawable's plain-coloured paths. Message thread.
*/
class AssetManager
{
public:
    /** Decodes PNG, JPEG or GIF bytes; a null image when they cannot be decoded. */
    static juce::Image getImage (const void* data, int size);

    /** A drawable from SVG or image bytes; nullptr when they are neither. */
    static std::unique_ptr<juce::Drawable> getDrawable (const void* data, int size);

    /** The "data" folder of the nearest of the program's folder and its 14 ancestors that has one;
        an empty file when none has.
    */
    static juce::File getDataFolder();

    /** A file of the data folder opened for reading; nullptr when there is no data folder or the
        file cannot be opened. A name that leads outside the data folder opens nothing.
    */
    static std::unique_ptr<juce::FileInputStream> openAssetFile (const juce::String& name);

    /** An icon button of the plain style (its face always drawn) over SVG bytes drawn in white,
        recoloured to the look-and-feel's button text colour, its icon `inset` pixels inside its bounds.
    */
    static std::unique_ptr<SvgButton> createSvgButton (const void* svgData, int size, int inset);

    /** The green on/off switch of the practice panels' rows: the program's power icon, 16 by 16,
        toggled by clicks.
    */
    static std::unique_ptr<SvgButton> createEmbeddedSvgButton (const juce::String& tooltip);

    /** Scales the drawable by `scale`, multiplies its alpha by `alphaFactor` and moves the fill and
        stroke of every plain-coloured path (depth first through composites) towards `colour` by
        `amount`, each keeping its own alpha times `alphaFactor`. Gradient and image fills stay.
    */
    static void ApplyToggleStyle (juce::Drawable& drawable, juce::Colour colour, float amount, float alphaFactor,
                                  float scale);
};
