#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A property row for a folder or file path: a text field that shows and edits the path, a "..."
    button that opens a chooser, and a drop target for files dragged from the desktop.

    In folder mode a chosen or dropped file stands for its folder. With a base folder, paths are shown
    relative to it. In multi-path mode choices and drops are appended as a list separated by "; ".
    Message thread only.
*/
class FilePathPropertyComponent : public juce::PropertyComponent,
                                  public juce::FileDragAndDropTarget,
                                  private juce::Value::Listener
{
public:
    FilePathPropertyComponent (const juce::Value& valueToEdit, const juce::String& rowName, bool folderMode,
                               const juce::String& filePattern = "*", const juce::File& baseFolder = {},
                               bool multiPathMode = false);
    ~FilePathPropertyComponent() override;

    /** Opens the program's chooser (a modal one); an existing choice (a folder in folder mode) goes
        through setPath. */
    void browse();

    /** Puts a chosen or dropped file into the text (and so into the value). */
    void setPath (const juce::File& file);

    juce::String getText() const { return value.toString(); }
    bool isDropHighlighted() const noexcept { return dropHighlight; }
    juce::TextPropertyComponent& getTextProperty() noexcept { return textProperty; }
    juce::TextButton& getBrowseButton() noexcept { return browseButton; }

    /** The row's help: the text field, which covers the row's name, shows it too. */
    void setTooltip (const juce::String& newTooltip) override;

    void refresh() override;
    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void valueChanged (juce::Value&) override;
    juce::String makePathText (const juce::File& file) const;

    juce::Value value;
    juce::TextPropertyComponent textProperty;
    juce::TextButton browseButton { "..." };
    const bool folderMode;
    const bool multiPath;
    const juce::String pattern;
    const juce::File base;
    bool dropHighlight = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePathPropertyComponent)
};
