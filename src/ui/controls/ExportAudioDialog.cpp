#include "ui/controls/ExportAudioDialog.h"

#include "audio/AudioEngine.h"
#include "audio/AudioFormatRegistry.h"
#include "audio/LameEncoder.h"
#include "document/AppContext.h"

namespace export_audio_dialog_detail
{
juce::String withoutDot (const juce::String& format)
{
    return format.startsWithChar ('.') ? format.substring (1) : format;
}

juce::AudioFormatManager& formatManager()
{
    if (auto* context = AppContext::getInstance())
        if (auto* engine = context->getAudioEngine())
            return engine->getFormatManager();

    return AudioFormatRegistry::getSharedManager();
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

    if (name.equalsIgnoreCase ("mp3"))
    {
        const auto lame = getLameEncoderFormat();
        return lame != nullptr ? lame->getQualityOptions() : juce::StringArray();
    }

    if (auto* writer = export_audio_dialog_detail::formatManager().findFormatForFileExtension ("." + name))
        return writer->getQualityOptions();

    return {};
}

void ExportAudioDialog::ShowDialog (juce::String defaultPath, const AudioExportOptions& options,
                                    UserDialogs::ExportAudioCallback onClose)
{
    juce::DialogWindow::LaunchOptions launch;
    launch.dialogTitle = juce::translate ("Export Audio");
    launch.content.setOwned (new ExportAudioDialog (defaultPath, options, std::move (onClose)));
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = true;
    launch.resizable = false;

    if (auto* context = AppContext::getInstance())
        launch.componentToCentreAround = context->getMainWindowComponent();

    launch.launchAsync();
}

ExportAudioDialog::ExportAudioDialog (const juce::String& defaultPath, const AudioExportOptions& options,
                                      UserDialogs::ExportAudioCallback onCloseToUse)
    : onClose (std::move (onCloseToUse))
{
    const auto file = juce::File::isAbsolutePath (defaultPath) ? juce::File (defaultPath) : juce::File();

    folderLabel.setText (juce::translate ("Folder:"), juce::dontSendNotification);
    nameLabel.setText (juce::translate ("File name:"), juce::dontSendNotification);
    formatLabel.setText (juce::translate ("Format:"), juce::dontSendNotification);
    qualityLabel.setText (juce::translate ("Quality:"), juce::dontSendNotification);
    rangeLabel.setText (juce::translate ("Export audio:"), juce::dontSendNotification);

    folderEditor.setText (file.getParentDirectory().getFullPathName(), false);
    nameEditor.setText (file.getFileNameWithoutExtension(), false);

    const auto& formats = getFormats();
    for (int i = 0; i < formats.size(); ++i)
        formatBox.addItem (formats[i], i + 1);

    auto formatIndex = formats.indexOf (export_audio_dialog_detail::withoutDot (options.format), true);
    if (formatIndex < 0)
        formatIndex = 0;
    formatBox.setSelectedItemIndex (formatIndex, juce::dontSendNotification);
    fillQualityBox (options.qualityIndex);
    formatBox.onChange = [this]
    { fillQualityBox (AudioEngine::getDefaultQualityIndex (formatBox.getText())); };

    rangeBox.addItem (juce::translate ("all"), 1);
    rangeBox.addItem (juce::translate ("current loop"), 2);
    rangeBox.setSelectedId (options.currentLoopOnly ? 2 : 1, juce::dontSendNotification);

    browseButton.onClick = [this] { chooseFolder(); };
    exportButton.setButtonText (juce::translate ("Export"));
    exportButton.onClick = [this] { close (1); };
    cancelButton.setButtonText (juce::translate ("Cancel"));
    cancelButton.onClick = [this] { close (0); };

    for (auto* c : std::initializer_list<juce::Component*> { &folderLabel, &nameLabel, &formatLabel, &qualityLabel,
                                                              &rangeLabel, &folderEditor, &nameEditor, &browseButton,
                                                              &formatBox, &qualityBox, &rangeBox, &exportButton,
                                                              &cancelButton })
        addAndMakeVisible (c);

    setSize (460, 230);
}

ExportAudioDialog::~ExportAudioDialog()
{
    // A window closed without a choice is a cancel.
    if (onClose != nullptr)
    {
        auto answer = std::move (onClose);
        onClose = nullptr;
        answer (0, {}, getOptions());
    }
}

juce::String ExportAudioDialog::getPath() const
{
    const auto folder = folderEditor.getText().trim();
    const auto name = nameEditor.getText().trim();
    const auto extension = "." + formatBox.getText();

    // A folder that is not a full path cannot make a file; the caller reports the path as invalid.
    if (!juce::File::isAbsolutePath (folder))
        return folder + (folder.isEmpty() ? "" : "/") + name + extension;

    return juce::File (folder).getChildFile (name + extension).getFullPathName();
}

AudioExportOptions ExportAudioDialog::getOptions() const
{
    AudioExportOptions options;
    options.currentLoopOnly = rangeBox.getSelectedId() == 2;
    options.format = formatBox.getText();
    options.qualityIndex = juce::jmax (0, qualityBox.getSelectedItemIndex());
    return options;
}

void ExportAudioDialog::close (int result)
{
    auto answer = std::move (onClose);
    onClose = nullptr;
    const auto path = result != 0 ? getPath() : juce::String();
    const auto options = getOptions();

    // The window leaves the screen first: the export's progress window follows it.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);

    if (answer != nullptr)
        answer (result, path, options);
}

void ExportAudioDialog::fillQualityBox (int preferredIndex)
{
    qualityBox.clear (juce::dontSendNotification);
    const auto options = getQualityOptions (formatBox.getText());
    for (int i = 0; i < options.size(); ++i)
        qualityBox.addItem (options[i].isNotEmpty() ? options[i] : juce::String (i), i + 1);

    qualityBox.setEnabled (options.size() > 0);
    if (options.size() > 0)
        qualityBox.setSelectedItemIndex (juce::jlimit (0, options.size() - 1, preferredIndex), juce::dontSendNotification);
}

void ExportAudioDialog::chooseFolder()
{
    folderChooser = std::make_unique<juce::FileChooser> (juce::translate ("Export folder"),
                                                          juce::File (folderEditor.getText()));
    juce::Component::SafePointer<ExportAudioDialog> self (this);
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [self] (const juce::FileChooser& chooser)
                                {
                                    if (self != nullptr && chooser.getResult() != juce::File())
                                        self->folderEditor.setText (chooser.getResult().getFullPathName(), false);
                                });
}

void ExportAudioDialog::resized()
{
    auto area = getLocalBounds().reduced (12);
    const auto rowHeight = 26;
    const auto labelWidth = 100;

    auto row = [&] { auto r = area.removeFromTop (rowHeight); area.removeFromTop (8); return r; };

    auto r = row();
    folderLabel.setBounds (r.removeFromLeft (labelWidth));
    browseButton.setBounds (r.removeFromRight (32));
    folderEditor.setBounds (r.withTrimmedRight (4));

    r = row();
    nameLabel.setBounds (r.removeFromLeft (labelWidth));
    nameEditor.setBounds (r);

    r = row();
    formatLabel.setBounds (r.removeFromLeft (labelWidth));
    formatBox.setBounds (r.removeFromLeft (90));
    r.removeFromLeft (12);
    qualityLabel.setBounds (r.removeFromLeft (60));
    qualityBox.setBounds (r);

    r = row();
    rangeLabel.setBounds (r.removeFromLeft (labelWidth));
    rangeBox.setBounds (r.removeFromLeft (140));

    auto buttons = area.removeFromBottom (rowHeight);
    cancelButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    exportButton.setBounds (buttons.removeFromRight (90));
}
