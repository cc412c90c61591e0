/*
 * Edits one path, or a list of them, through a shared juce::Value. The chooser and file drops both
 * end in setPath, which turns the file into text and hands it to the text field; the field writes
 * the value, and the value's listener refreshes the field when it changes elsewhere. The row's own
 * copy of the value and the field's refer to the same source, so getText sees what the field
 * wrote.
 */
#include "ui/settings/FilePathPropertyComponent.h"

#include "document/AppContext.h"
#include "document/UserDialogs.h"

#include "ui/lookandfeel/ThemeColours.h"

FilePathPropertyComponent::FilePathPropertyComponent (const juce::Value& valueToEdit, const juce::String& rowName,
                                                      bool isFolderMode, const juce::String& filePattern,
                                                      const juce::File& baseFolder, bool multiPathMode)
    : juce::PropertyComponent (rowName, 25)
    , value (valueToEdit)
    , textProperty (valueToEdit, rowName, 1024, false, true)
    , folderMode (isFolderMode)
    , multiPath (multiPathMode)
    , pattern (filePattern)
    , base (baseFolder)
{
    // Drops must reach the row, which knows folders, base paths and lists.
    textProperty.setInterestedInFileDrag (false);
    browseButton.setName ("Text");
    browseButton.onClick = [this] { browse(); };
    addAndMakeVisible (textProperty);
    addAndMakeVisible (browseButton);
    value.addListener (this);
}

FilePathPropertyComponent::~FilePathPropertyComponent()
{
    value.removeListener (this);
}

void FilePathPropertyComponent::browse()
{
    auto* context = AppContext::getInstance();
    if (context == nullptr)
        return;

    const auto text = getText();
    // A relative path is resolved against the base folder, while an absolute one is used as it
    // stands. Blank text gives the chooser no starting place.
    const auto initial = text.isNotEmpty() ? base.getChildFile (text) : juce::File();
    auto& dialogs = context->getUserDialogs();
    const auto chosen = folderMode ? dialogs.chooseFolder (TRANS ("Select directory"), initial)
                                   : dialogs.chooseFileToOpen (TRANS ("Select file"), initial, pattern);
    if (!chosen.has_value())
        return;

    // The choice must exist and be of the right kind; otherwise the text stays as it was.
    const auto usable = folderMode ? chosen->isDirectory() : chosen->existsAsFile();
    if (*chosen != juce::File() && usable)
        setPath (*chosen);
}

juce::String FilePathPropertyComponent::makePathText (const juce::File& file) const
{
    // In folder mode "/music/a.mp3" becomes "/music". A path that does not exist is not a
    // directory either, so it too gives way to its parent.
    const auto target = folderMode && !file.isDirectory() ? file.getParentDirectory() : file;
    return base == juce::File() ? target.getFullPathName() : target.getRelativePathFrom (base);
}

void FilePathPropertyComponent::setPath (const juce::File& file)
{
    auto text = makePathText (file);
    const auto current = getText();
    // Trailing separators go first, so that "/a; " plus "/b" gives "/a; /b" with no blank entry
    // between them.
    if (multiPath && current.isNotEmpty())
        text = current.trimCharactersAtEnd ("; ") + "; " + text;
    textProperty.setText (text);
}

void FilePathPropertyComponent::setTooltip (const juce::String& newTooltip)
{
    juce::PropertyComponent::setTooltip (newTooltip);
    textProperty.setTooltip (newTooltip);
}

void FilePathPropertyComponent::refresh()
{
    textProperty.refresh();
}

void FilePathPropertyComponent::resized()
{
    auto area = getLocalBounds();
    browseButton.setBounds (area.removeFromRight (std::min (20, area.getWidth())));
    area.removeFromRight (std::min (5, area.getWidth()));
    textProperty.setBounds (area);
}

void FilePathPropertyComponent::paintOverChildren (juce::Graphics& g)
{
    if (!dropHighlight)
        return;

    // The content area is given in the text field's coordinates and has to be moved by the field's
    // position before the row can paint it.
    const auto content = getLookAndFeel().getPropertyComponentContentPosition (textProperty);
    g.setColour (ThemeColours::find (*this, ThemeColours::controlPrimary).withAlpha (0.5f));
    g.fillRect (content + textProperty.getPosition());
}

bool FilePathPropertyComponent::isInterestedInFileDrag (const juce::StringArray&)
{
    return true;
}

void FilePathPropertyComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    dropHighlight = true;
    repaint();
}

void FilePathPropertyComponent::fileDragExit (const juce::StringArray&)
{
    dropHighlight = false;
    repaint();
}

void FilePathPropertyComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (multiPath)
    {
        // Each call appends to the text the one before it left, so the list keeps the order of the
        // drop.
        for (const auto& path : files)
            setPath (juce::File (path));
    }
    else if (!files.isEmpty())
    {
        setPath (juce::File (files[0]));
    }

    // Cleared here as well as in fileDragExit, so that the highlight does not outlast the drop.
    dropHighlight = false;
    repaint();
}

void FilePathPropertyComponent::valueChanged (juce::Value&)
{
    refresh();
}
