#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The picture of the keyboard that the keyboard help shows: a full-size keyboard whose keys carry
    the names of the commands that they run when pressed on their own, taken from the command
    manager's current key mappings (so the map follows the user's own mappings).
*/
class KeyboardMapImage
{
public:
    static constexpr int width = 819;
    static constexpr int height = 347;

    /** One key of the picture: where it is (in key units) and what it is. */
    struct Key
    {
        juce::String label;
        int keyCode = 0; ///< 0 for keys that commands are not mapped to (shift, control, ...)
        juce::Rectangle<float> unitBounds;
    };

    /** The keys of the picture, row by row. */
    static const std::vector<Key>& getKeys();

    /** The name of the command that the key runs on its own, or empty. */
    static juce::String findCommandName (const Key& key, juce::ApplicationCommandManager* commands);

    /** Where the key is drawn in the picture, in pixels. */
    static juce::Rectangle<float> getKeyArea (const Key& key);

    /** Draws the map with the colours the component sees; without a command manager every key is blank. */
    static juce::Image render (const juce::Component& colourSource, juce::ApplicationCommandManager* commands);
};
