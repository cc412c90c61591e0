// File-browser rows, browser layouts, file icons and the small vector buttons of AppLookAndFeel.

#include "ui/lookandfeel/AppLookAndFeel.h"

namespace detail
{
// Written as wildcards; getFileIcon strips the asterisks to get the semicolon separated list of
// extensions that hasFileExtension takes. A new entry must keep this form.
const char* const videoFilePattern = "*.mp4;*.mov;*.m4v;*.avi;*.mkv;*.webm;*.wmv;*.mpeg;*.mpg";

// Turns line segments in a unit square into a button. The caller owns the returned button and has
// to delete it or hand it to an owner.
juce::DrawableButton* makeStrokeButton (const juce::String& name, std::initializer_list<juce::Line<float>> segments,
                                        juce::Colour colour)
{
    juce::Path path;
    for (const auto& segment : segments)
        path.addLineSegment (segment, 0.15f);

    juce::DrawablePath image;
    image.setPath (path);
    image.setFill (colour);

    auto* button = new juce::DrawableButton (name, juce::DrawableButton::ImageOnButtonBackground);
    // The button keeps its own copy of the drawable, so the local image may go out of scope here.
    button->setImages (&image);
    return button;
}
} // namespace detail

// Picks an icon by extension alone, without opening the file. An invalid image means no special
// icon, and drawFileRow then moves on to its next choice.
juce::Image AppLookAndFeel::getFileIcon (const juce::File& file, bool isDirectory) const
{
    // Lower case is needed because the comparisons below are case sensitive.
    const auto extension = file.getFileExtension().toLowerCase();
    // Tested before isDirectory is looked at, so a directory with one of these extensions also
    // shows the song icon.
    if (extension == ".song" || extension == ".lvsong")
        return songIcon;

    if (! isDirectory && file.hasFileExtension (juce::String (detail::videoFilePattern).removeCharacters ("*")))
        return videoIcon;

    if (juce::StringArray { ".wav", ".mp3", ".flac", ".m4a", ".ogg", ".aif", ".aiff" }.contains (extension))
        return audioIcon;

    return {};
}

// Passes no icon of its own, so the row shows the one the browser supplies or a default image. The
// final false selects the smaller, grey size and date text.
void AppLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                         const juce::String& filename, juce::Image* icon,
                                         const juce::String& fileSizeDescription,
                                         const juce::String& fileTimeDescription, bool isDirectory,
                                         bool isItemSelected, int, juce::DirectoryContentsDisplayComponent& display)
{
    drawFileRow (g, width, height, nullptr, icon, filename, fileSizeDescription, fileTimeDescription, isDirectory,
                 isItemSelected, display, false);
}

void AppLookAndFeel::drawFileListRow (juce::Graphics& g, int width, int height, const juce::File& file,
                                      const juce::String& filename, juce::Image* icon,
                                      const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                                      bool isDirectory, bool isItemSelected, int,
                                      juce::DirectoryContentsDisplayComponent& display)
{
    // The icon is held in a local because drawFileRow takes a pointer to it; the pointer is used
    // during that call and not kept.
    const auto fileIcon = getFileIcon (file, isDirectory);
    drawFileRow (g, width, height, &fileIcon, icon, filename, fileSizeDescription, fileTimeDescription, isDirectory,
                 isItemSelected, display, true);
}

void AppLookAndFeel::drawFileRow (juce::Graphics& g, int width, int height, const juce::Image* fileIcon,
                                  juce::Image* icon, const juce::String& filename,
                                  const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                                  bool isDirectory, bool isItemSelected, juce::DirectoryContentsDisplayComponent& display,
                                  bool appList)
{
    // The display interface is not itself a Component, hence the cast. If it fails, colours come
    // from the look-and-feel instead of the list, so a row can be drawn either way.
    const auto* component = dynamic_cast<juce::Component*> (&display);
    const auto colour = [&] (int id) { return component != nullptr ? component->findColour (id) : findColour (id); };

    if (isItemSelected)
    {
        const auto highlight = colour (juce::DirectoryContentsDisplayComponent::highlightColourId);
        g.fillAll (highlight);
        g.setColour (highlight.contrasting (1.0f));
    }
    else
    {
        // Images are drawn with the opacity of the current colour, so an opaque one has to be set
        // before the icon; the text colour follows further down.
        g.setColour (juce::Colours::black);
    }

    const juce::Rectangle<int> iconArea (2, 2, 28, height - 4);
    // Large icons shrink to fit the 28 pixel column, while small ones keep their size and are
    // centred instead of being blown up.
    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
    // The order of preference is the icon chosen by file type, then the one handed in by the
    // browser, then the default folder or document drawing. A missing default leaves the column
    // empty, and the name still starts at 32.
    if (fileIcon != nullptr && fileIcon->isValid())
        g.drawImageWithin (*fileIcon, iconArea.getX(), iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(),
                           placement);
    else if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, iconArea.getX(), iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(),
                           placement);
    else if (const auto* image = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        image->drawWithin (g, iconArea.toFloat(), placement, 1.0f);

    const auto textColour = colour (isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                                   : juce::DirectoryContentsDisplayComponent::textColourId);
    g.setColour (textColour);
    g.setFont (0.7f * (float) height);

    // Size and date need a wide row and a file. Directories and rows up to 450 wide give the name
    // all the space instead.
    if (width > 450 && ! isDirectory)
    {
        // The columns start at 70 and 80 percent of the width. In a row of 500 the name runs from
        // 32 to 350, the size from 350 to 392 and the date from 400 to 492, each of the last two
        // leaving 8 pixels at its right.
        const int sizeX = juce::roundToInt (0.7f * (float) width);
        const int dateX = juce::roundToInt (0.8f * (float) width);
        g.drawFittedText (filename, 32, 0, sizeX - 32, height, juce::Justification::centredLeft, 1);

        g.setFont ((appList ? 0.6f : 0.5f) * (float) height);
        g.setColour (appList ? textColour : juce::Colour (0xff555555));
        g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
        g.drawFittedText (fileTimeDescription, dateX, 0, width - dateX - 8, height, juce::Justification::centredRight, 1);
    }
    else
    {
        // The minimum of 5 keeps the text width positive in a row narrower than the icon column.
        g.drawFittedText (filename, 32, 0, juce::jmax (5, width - 32), height, juce::Justification::centredLeft, 1);
    }
}

// Lays out the browser with the preview as a column at the right. Each optional part may be null,
// and its space then goes to the others.
void AppLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                 juce::DirectoryContentsDisplayComponent* fileList,
                                                 juce::FilePreviewComponent* preview, juce::ComboBox* currentPathBox,
                                                 juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    int w = browser.getWidth();
    const int h = browser.getHeight();

    if (preview != nullptr)
    {
        preview->setBounds (w - w / 3, 0, w / 3, h);
        // From here on w is the width left of the preview. A browser 600 wide puts the preview at
        // 400 to 600 and leaves 396, with a gap of 4; this must come before the other parts are
        // placed.
        w -= w / 3 + 4;
    }

    if (currentPathBox != nullptr)
        currentPathBox->setBounds (0, 0, w - 39, 22);
    if (goUpButton != nullptr)
        goUpButton->setBounds (w - 35, 0, 35, 22);

    // 26 is the 22 pixel path row plus a gap of 4. If there is no list, the name box moves up to
    // this position.
    int y = 26;
    const bool nameBoxShown = filenameBox != nullptr && filenameBox->isVisible();
    if (auto* list = dynamic_cast<juce::Component*> (fileList))
    {
        // A visible name box costs the list 30 pixels. With a height of 400 the list ends at 370,
        // and the box takes 374 to 396.
        list->setBounds (0, 26, w, h - 26 - (nameBoxShown ? 30 : 0));
        y = list->getBottom() + 4;
    }

    if (nameBoxShown)
        filenameBox->setBounds (50, y, w - 50, 22);
}

// The variant with the preview below the list, in a strip 100 high across the full width. Parts
// are stacked through y, so the order list, preview, name box has to stay.
void AppLookAndFeel::layoutFileBrowserComponents (juce::Component& browser, juce::Component* fileList,
                                                  juce::Component* preview, juce::Component* currentPathBox,
                                                  juce::Component* filenameBox, juce::Component* goUpButton)
{
    const int w = browser.getWidth();
    const int h = browser.getHeight();

    if (currentPathBox != nullptr)
        currentPathBox->setBounds (0, 0, w - 29, 22);
    if (goUpButton != nullptr)
        goUpButton->setBounds (w - 27, 0, 25, 22);

    const bool nameBoxShown = filenameBox != nullptr && filenameBox->isVisible();
    int y = 26;
    if (fileList != nullptr)
    {
        // The 130 stands for the path row, the 100 pixel preview and gaps; without a preview its
        // 100 is given back. At a height of 400 with both extras the list ends at 266, the preview
        // spans 270 to 370 and the name box 374 to 396.
        fileList->setBounds (0, 26, w, h - 130 + (preview == nullptr ? 100 : 0) - (nameBoxShown ? 30 : 0));
        y = fileList->getBottom() + 4;
    }

    if (preview != nullptr)
    {
        preview->setBounds (0, y, w, 100);
        y += 104;
    }

    if (nameBoxShown)
        filenameBox->setBounds (50, y, w - 50, 22);
}

// The two diagonals of the unit square form a cross. The colour is read once, at creation, so a
// later theme change does not reach a button that already exists. Ownership passes to the caller.
juce::DrawableButton* AppLookAndFeel::createClearButton() const
{
    return detail::makeStrokeButton ("clear", { { 0.0f, 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 1.0f } },
                                     findColour (juce::TextButton::textColourOffId));
}

juce::DrawableButton* AppLookAndFeel::createDownArrowButton() const
{
    // Both strokes end at 0.5, 0.8, which makes the tip of the arrow; y grows downwards. Colour
    // and ownership are as for createClearButton.
    return detail::makeStrokeButton ("dwn", { { 0.1f, 0.3f, 0.5f, 0.8f }, { 0.9f, 0.3f, 0.5f, 0.8f } },
                                     findColour (juce::TextButton::textColourOffId));
}
