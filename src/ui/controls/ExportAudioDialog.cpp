/*
 * Builds the audio export form and runs it in a modal window that hands the result to a callback.
 * The format box drives the rest: a new format rewrites the path's extension and refills the
 * quality list, while each edit of the path puts the extension back. The constructor sets the
 * handlers first and then fills in the caller's path and format, so the starting values pass
 * through the same code as the user's changes. getOptions reads the choice back from the controls,
 * which hold the dialog's state.
 */
#include "ui/controls/ExportAudioDialog.h"

#include "audio/AudioEngine.h"
#include "audio/AudioFormatRegistry.h"
#include "audio/LameEncoder.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/SongFolderRules.h"
#include "document/TransportModel.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

namespace export_audio_dialog_detail
{
juce::String withoutDot (const juce::String& format)
{
    // Formats may come as "mp3" or ".mp3"; one leading dot is dropped so that both compare and
    // print alike.
    return format.startsWithChar ('.') ? format.substring (1) : format;
}

juce::AudioFormatManager& formatManager()
{
    // The engine's own manager comes first, so the quality lists match the writers it holds; the
    // shared one serves when there is no context or engine.
    if (auto* context = AppContext::getInstance())
        if (auto* engine = context->getAudioEngine())
            return engine->getFormatManager();

    return AudioFormatRegistry::getSharedManager();
}

/** The file of a path text with the format's extension; a text that is not a full path keeps its
    form, so that the caller can report it.
*/
juce::String withExtension (const juce::String& path, const juce::String& format)
{
    // An empty field stays empty instead of turning into a bare extension.
    if (path.isEmpty())
        return path;

    const auto extension = "." + withoutDot (format);
    if (juce::File::isAbsolutePath (path))
        return SongFolderRules::withFileExtensionByName (juce::File (path), extension).getFullPathName();

    // Only a dot after the last slash belongs to the file name. With "mp3", "demo.wav" becomes
    // "demo.mp3", but "songs.v2/demo" has its dot in the folder and becomes "songs.v2/demo.mp3".
    // With neither character both positions are -1 and the whole text is kept.
    const auto slash = path.lastIndexOfChar ('/');
    const auto dot = path.lastIndexOfChar ('.');
    return (dot > slash ? path.substring (0, dot) : path) + extension;
}

void attachLabel (juce::Label& label, const juce::String& text, juce::Component& attachTo)
{
    label.setText (text, juce::dontSendNotification);
    // JUCE keeps an attached label to the left of its component and in the same parent, so
    // resized() does not place these labels.
    label.attachToComponent (&attachTo, true);
}
} // namespace export_audio_dialog_detail

const juce::StringArray& ExportAudioDialog::getFormats()
{
    static const juce::StringArray formats { "flac", "ogg", "mp3", "wav" };
    return formats;
}

juce::StringArray ExportAudioDialog::getQualityOptions (const juce::String& format)
{
    const auto name = export_audio_dialog_detail::withoutDot (format);

    // The mp3 options come from the encoder and not from the format manager; without an encoder
    // the list is empty.
    if (name.equalsIgnoreCase ("mp3"))
    {
        const auto lame = getLameEncoderFormat();
        return lame != nullptr ? lame->getQualityOptions() : juce::StringArray();
    }

    if (auto* writer = export_audio_dialog_detail::formatManager().findFormatForFileExtension ("." + name))
        return writer->getQualityOptions();

    return {};
}

void ExportAudioDialog::ShowDialog (juce::String path, const AudioExportOptions& options,
                                    UserDialogs::ExportAudioCallback onClose)
{
    auto* context = AppContext::getInstance();
    if (context == nullptr)
        throw DataModelNotFound ("DataModelStore::Get: data model name was not found.");
    // Looked up before anything is built, so an error leaves no half-made window behind.
    const auto loopAvailable = context->getDataModelStore().get<TransportModel>().isLooping.get();

    auto dialog = std::make_unique<ExportAudioDialog> (path, options, loopAvailable);
    // Taken before the panel receives ownership, because the callback needs the dialog later
    // without keeping it alive.
    juce::Component::SafePointer<ExportAudioDialog> safeDialog (dialog.get());
    auto* panel = new DialogPanelWithOkClose (std::move (dialog), 10, ThemeColours::surface2, "Ok", "Cancel", true);

    juce::DialogWindow::LaunchOptions launch;
    launch.dialogTitle = "Export Audio";
    launch.content.setOwned (panel);
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = false;
    launch.resizable = false;
    launch.dialogBackgroundColour = ThemeColours::findCurrent (ThemeColours::surface2);

    // create() only builds the window. Entering the modal state shows it and returns at once, and
    // the last argument makes JUCE delete the window after the callback has run.
    auto* window = launch.create();
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeDialog, onClose = std::move (onClose), options] (int result)
                                 {
                                     if (onClose == nullptr)
                                         return;
                                     // The controls are read while the dialog still exists. If it
                                     // has already gone, the caller gets an empty path and the
                                     // options it passed in.
                                     if (auto* d = safeDialog.getComponent())
                                         onClose (result, d->getPath(), d->getOptions());
                                     else
                                         onClose (result, {}, options);
                                 }),
                             true);
}

ExportAudioDialog::ExportAudioDialog (const juce::String& path, const AudioExportOptions& options, bool loopAvailable)
{
    using namespace export_audio_dialog_detail;

    addAndMakeVisible (group);

    note.setFont (juce::Font (16.0f));
    note.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    note.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    note.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    note.setColour (juce::TextEditor::textColourId, ThemeColours::findCurrent (ThemeColours::onSurface));
    note.setMultiLine (true, true);
    note.setReadOnly (true);
    note.setText ("Before exporting, be sure to apply all settings the way you want it--what you hear when you press "
                  "Play in Lyrevale is how the audio will sound when exported.",
                  false);
    addAndMakeVisible (note);

    attachLabel (pathLabel, "Save to:", pathEditor);
    pathEditor.onTextChange = [this] { fixPathExtension(); };
    // Escape typed into the field cancels the dialog, as it does anywhere else in it.
    pathEditor.setEscapeAndReturnKeysConsumed (false);
    addAndMakeVisible (pathEditor);

    browseButton.setTooltip ("Click to change the folder to save audio to");
    browseButton.onClick = [this] { browseForFile(); };
    addAndMakeVisible (browseButton);

    // Must be set before the format is chosen below: the first formatChanged() uses this index and
    // resets it to -1, so later format changes start from the format's default quality.
    pendingQuality = options.qualityIndex;

    attachLabel (formatLabel, "Format:", formatBox);
    formatBox.setEditableText (false);
    formatBox.setTooltip ("Select the audio format");
    const auto& formats = getFormats();
    // Item ids start at 1 because a combo box uses 0 for "nothing selected".
    for (int i = 0; i < formats.size(); ++i)
        formatBox.addItem (formats[i], i + 1);
    formatBox.setText (options.format, juce::dontSendNotification);
    formatBox.onChange = [this] { formatChanged(); };
    addAndMakeVisible (formatBox);

    attachLabel (qualityLabel, "Quality:", qualityBox);
    qualityBox.setEditableText (false);
    qualityBox.setTooltip ("Select the audio quality");
    addAndMakeVisible (qualityBox);

    rangeLabel.setText ("Export audio:", juce::dontSendNotification);
    addAndMakeVisible (rangeLabel);
    // The shared group id makes the two toggles exclusive: turning one on turns the other off, so
    // getOptions() needs to read only loopToggle.
    allToggle.setRadioGroupId (1235);
    loopToggle.setRadioGroupId (1235);
    allToggle.setTooltip ("Export all audio");
    loopToggle.setTooltip ("Export just audio in loop");
    loopToggle.setEnabled (loopAvailable);
    addAndMakeVisible (allToggle);
    addAndMakeVisible (loopToggle);

    setSize (450, 210);

    pathEditor.setText (path, true);
    // The format box may already show this text: an item is chosen anew so that its handler runs.
    formatBox.setText ({}, juce::dontSendNotification);
    // The synchronous notification runs formatChanged() here, which fills the quality box before
    // the lines below use it.
    formatBox.setText (options.format, juce::sendNotificationSync);
    if (qualityBox.getNumItems() > 0 && pendingQuality < 0)
        qualityBox.setSelectedItemIndex (options.qualityIndex, juce::dontSendNotification);

    (options.currentLoopOnly ? loopToggle : allToggle).setToggleState (true, juce::dontSendNotification);
    pathEditor.setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
}

ExportAudioDialog::~ExportAudioDialog() = default;

juce::String ExportAudioDialog::getPath() const
{
    return pathEditor.getText();
}

AudioExportOptions ExportAudioDialog::getOptions() const
{
    AudioExportOptions options;
    options.currentLoopOnly = loopToggle.getToggleState();
    options.format = formatBox.getText();
    // A disabled box and a box without a selection, whose index is -1, both give 0, so the index
    // is never negative.
    options.qualityIndex = qualityBox.isEnabled() ? juce::jmax (0, qualityBox.getSelectedItemIndex()) : 0;
    return options;
}

void ExportAudioDialog::formatChanged()
{
    const auto format = formatBox.getText();
    // Sets the extension for the new format at once; the change notification then finds nothing
    // left to fix.
    pathEditor.setText (export_audio_dialog_detail::withExtension (pathEditor.getText(), format), true);

    qualityBox.clear (juce::dontSendNotification);
    const auto options = getQualityOptions (format);
    // A combo box does not accept empty item texts, so an option without a name shows its index
    // instead. Items keep the writer's order, which lets the selected index serve as the quality
    // index.
    for (int i = 0; i < options.size(); ++i)
        qualityBox.addItem (options[i].isNotEmpty() ? options[i] : juce::String (i), i + 1);

    const auto isMp3 = export_audio_dialog_detail::withoutDot (format).equalsIgnoreCase ("mp3");
    // For mp3 the box stays enabled even when the encoder gives no options.
    qualityBox.setEnabled (isMp3 || options.size() > 0);

    const auto index = pendingQuality >= 0 ? pendingQuality : AudioEngine::getDefaultQualityIndex (format);
    pendingQuality = -1;
    // The index is limited to the list: index 7 with 5 options selects the last one, 4.
    if (options.size() > 0)
        qualityBox.setSelectedItemIndex (juce::jlimit (0, options.size() - 1, index), juce::dontSendNotification);
}

void ExportAudioDialog::fixPathExtension()
{
    using namespace export_audio_dialog_detail;

    const auto text = pathEditor.getText();
    const auto fixed = withExtension (text, formatBox.getText());
    // Setting the text below notifies this method again; the text then equals its fixed form, and
    // this test ends the cycle.
    if (fixed == text)
        return;

    // The field would put the caret behind the extension, where every key typed next is taken for
    // part of it and replaced again: the user goes on typing at the end of the name instead.
    const auto caret = pathEditor.getCaretPosition();
    // Deleting the last character of "demo.mp3" leaves the caret at 7. The fixed text is 8 long
    // and its extension 4, so the name ends at 4 and the caret moves there; a caret at 2 stays at
    // 2.
    const auto nameEnd = fixed.length() - ("." + withoutDot (formatBox.getText())).length();
    pathEditor.setText (fixed, true);
    pathEditor.setCaretPosition (juce::jlimit (0, juce::jmax (0, nameEnd), caret));
}

void ExportAudioDialog::browseForFile()
{
    auto* context = AppContext::getInstance();
    if (context == nullptr)
        return;

    // The chooser starts where the typed path points; a path that is not a full one says nothing of
    // a place. The export asks before it replaces a file, so the chooser does not ask as well.
    const auto text = pathEditor.getText();
    const auto start = juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
    const auto pattern = "*." + export_audio_dialog_detail::withoutDot (formatBox.getText());
    // A cancelled chooser gives no value and leaves the path alone. A chosen file goes through the
    // field's change handler, which gives it the format's extension.
    if (const auto chosen = context->getUserDialogs().chooseFileToSave ("Save Audio", start, pattern, false))
        pathEditor.setText (chosen->getFullPathName(), true);
}

void ExportAudioDialog::resized()
{
    // The positions are fixed for the 450 x 210 size set in the constructor. The controls below
    // the note hang from its height, and the gaps to the left of the path, format and quality
    // fields hold their attached labels.
    constexpr int g = 72;
    group.setBounds (0, 0, 450, g);
    note.setBounds (group.getBounds().reduced (5));
    pathEditor.setBounds (60, g + 24, 340, 24);
    browseButton.setBounds (pathEditor.getRight() + 4, g + 24, 30, 24);
    formatBox.setBounds (255, g + 64, 150, 24);
    qualityBox.setBounds (255, g + 94, 150, 24);
    rangeLabel.setBounds (8, g + 64, 80, 24);
    allToggle.setBounds (28, g + 86, 80, 24);
    loopToggle.setBounds (28, g + 106, 80, 24);
}
