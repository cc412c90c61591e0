#include "ui/settings/FilePathPropertyComponent.h"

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
    const auto text = getText();
    const auto initial = text.isNotEmpty() ? base.getChildFile (text) : juce::File();

    chooser = std::make_unique<juce::FileChooser> (folderMode ? TRANS ("Select directory") : TRANS ("Select file"),
                                                   initial, folderMode ? juce::String() : pattern);
    const auto flags =
        juce::FileBrowserComponent::openMode |
        (folderMode ? juce::FileBrowserComponent::canSelectDirectories : juce::FileBrowserComponent::canSelectFiles);
    chooser->launchAsync (
        flags,
        [safeThis = juce::Component::SafePointer<FilePathPropertyComponent> (this)] (const juce::FileChooser& finished)
        {
            if (safeThis == nullptr)
                return;
            const auto result = finished.getResult();
            const auto usable = safeThis->folderMode ? result.isDirectory() : result.existsAsFile();
            if (result != juce::File() && usable)
                safeThis->setPath (result);
            safeThis->chooser.reset();
        });
}

juce::String FilePathPropertyComponent::makePathText (const juce::File& file) const
{
    const auto target = folderMode && !file.isDirectory() ? file.getParentDirectory() : file;
    return base == juce::File() ? target.getFullPathName() : target.getRelativePathFrom (base);
}

void FilePathPropertyComponent::setPath (const juce::File& file)
{
    auto text = makePathText (file);
    const auto current = getText();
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
        for (const auto& path : files)
            setPath (juce::File (path));
    }
    else if (!files.isEmpty())
    {
        setPath (juce::File (files[0]));
    }

    dropHighlight = false;
    repaint();
}

void FilePathPropertyComponent::valueChanged (juce::Value&)
{
    refresh();
}
