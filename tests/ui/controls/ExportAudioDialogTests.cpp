#include "audio/AudioEngine.h"
#include "ui/controls/ExportAudioDialog.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
struct Answer
{
    int result = -1;
    juce::String path;
    AudioExportOptions options;
};
} // namespace

TEST (ExportAudioDialog, AnswersThePathOfItsFieldsAndTheChosenOptions)
{
    AudioExportOptions proposed;
    proposed.currentLoopOnly = true;
    proposed.format = "flac";
    proposed.qualityIndex = 3;

    std::optional<Answer> answer;
    ExportAudioDialog dialog ("/music/exports/Tune.flac", proposed,
                              [&answer] (int result, juce::String path, const AudioExportOptions& options)
                              { answer = Answer { result, path, options }; });

    EXPECT_EQ (dialog.getFolderEditor().getText(), "/music/exports");
    EXPECT_EQ (dialog.getNameEditor().getText(), "Tune");
    EXPECT_EQ (dialog.getQualityBox().getNumItems(), ExportAudioDialog::getQualityOptions ("flac").size());
    EXPECT_EQ (dialog.getQualityBox().getSelectedItemIndex(), 3);

    // Another format offers its own writer's qualities, starting from its default.
    dialog.getFormatBox().setSelectedItemIndex (ExportAudioDialog::getFormats().indexOf ("ogg"), juce::sendNotificationSync);
    EXPECT_EQ (dialog.getQualityBox().getNumItems(), ExportAudioDialog::getQualityOptions ("ogg").size());
    EXPECT_EQ (dialog.getQualityBox().getSelectedItemIndex(), AudioEngine::getDefaultQualityIndex ("ogg"));
    dialog.getRangeBox().setSelectedId (1, juce::sendNotificationSync);
    dialog.getNameEditor().setText ("Other");

    dialog.close (1);
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->result, 1);
    EXPECT_EQ (answer->path, "/music/exports/Other.ogg");
    EXPECT_EQ (answer->options.format, "ogg");
    EXPECT_FALSE (answer->options.currentLoopOnly);
    EXPECT_EQ (answer->options.qualityIndex, AudioEngine::getDefaultQualityIndex ("ogg"));

    answer.reset();
    dialog.close (0);
    EXPECT_FALSE (answer.has_value()) << "one answer only";
}

TEST (ExportAudioDialog, AWindowClosedWithoutAChoiceCancels)
{
    std::optional<int> result;
    {
        const ExportAudioDialog dialog ("/music/Tune.wav", AudioExportOptions(),
                                        [&result] (int r, juce::String, const AudioExportOptions&) { result = r; });
    }
    EXPECT_EQ (result, 0);
}
