#pragma once

#include "ui/workspace/WrappingLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AudioTrackHeader;

/** One stem's row in the audio lane's header: the stem's name in its colour (double click renames
    it), its solo "S" and mute "M" buttons, edges that resize it against its neighbour, a body that
    drags it to another position, and a menu that hides it or shows hidden stems. The waveform view
    draws the stem's lane beside it, as high as the row. Message thread only.
*/
class stemTrackHeader : public juce::Component
{
public:
    /** What a press or drag is doing. */
    enum DragMode
    {
        idle = 0,
        topEdgePressed = 1,
        resizingFromTop = 2,
        bottomEdgePressed = 3,
        resizingFromBottom = 4,
        bodyPressed = 5,
        reordering = 6
    };

    /** Row-menu item ids: hide this stem, and showStemItemBase + k to show hidden stem k. */
    enum MenuItem
    {
        hideTrackItem = 1,
        showStemItemBase = 1000
    };

    static constexpr int minButtonHeightPerChannel = 10;
    /** The name's font shrinks down to this height to fit; a row lower than one line of it and the
        label's border shows no name.
    */
    static constexpr float smallestNameFontHeight = 10.0f;
    static constexpr int minNameRowHeight = 12;
    static constexpr int moveThreshold = 4;
    static constexpr juce::uint32 soloColour = 0xFF14B031;
    static constexpr juce::uint32 muteColour = 0xFFCE2D25;

    explicit stemTrackHeader (AudioTrackHeader& owner);
    ~stemTrackHeader() override;

    /** Takes the stem's index, its first channel among all the mixer's channels, its name, colour and
        channel count, and the states of its solo and mute buttons (set without notification).
    */
    void init (int stemIndex, int firstChannel, const juce::String& name, juce::Colour colour, int numChannels,
               bool solo, bool mute);

    int getStemIndex() const noexcept { return stemIndex; }
    int getFirstChannel() const noexcept { return firstChannel; }
    int getNumChannels() const noexcept { return numChannels; }
    juce::Colour getColour() const noexcept { return stemColour; }
    void setColour (juce::Colour colour);
    double getHeightScale() const noexcept { return heightScale; }
    void setHeightScale (double scale) noexcept { heightScale = scale; }
    bool isMuted() const { return muteButton.getToggleState(); }
    bool isSoloed() const { return soloButton.getToggleState(); }
    void setColourStrip (bool shouldShow);
    bool hasColourStrip() const noexcept { return colourStrip; }
    int getDragMode() const noexcept { return dragMode; }

    WrappingLabel& getNameLabel() noexcept { return nameLabel; }
    juce::TextButton& getSoloButton() noexcept { return soloButton; }
    juce::TextButton& getMuteButton() noexcept { return muteButton; }

    /** The row's menu: "Hide Track", then after one separator "Show Track <name>" for every hidden stem. */
    juce::PopupMenu buildMenu() const;

    /** Applies a row-menu item (0 and unknown ids do nothing). */
    void handleMenuResult (int itemId);

    /** The picture dragged while the row is reordered: the row's name in its colour on a contrasting band. */
    juce::Image createDragImage() const;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

private:
    void fitNameFont();

    void showMenu();

    AudioTrackHeader& owner;
    int stemIndex = -1;
    int firstChannel = 0;
    double heightScale = 1.0;
    int numChannels = 0;
    bool colourStrip = false;
    WrappingLabel nameLabel;
    juce::Colour stemColour;
    juce::TextButton soloButton { "S" };
    juce::TextButton muteButton { "M" };
    int dragMode = idle;
    int heightAtPress = 0;
    int dragReference = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (stemTrackHeader)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (stemTrackHeader)
};
