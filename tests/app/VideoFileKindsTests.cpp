/*
 * Checks how TheApp sorts files and words failures: which paths count as videos, which registered
 * format reads an audio file, and which message a failed video import produces. The functions are
 * called on the class itself, so no application is started. Two of the tests walk a table of
 * inputs and print the failing row's file name or error text.
 */
#include "app/TheApp.h"
#include "audio/AudioFormatRegistry.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

TEST (VideoFileKinds, AVideoIsAnExistingFileWithAVideoExtensionInAnyCase)
{
    lyrevale::test::TemporaryFolder folder;
    folder.makeFolder ("clip.mp4");

    // The files hold a single character, so the true rows show that the extension decides and the
    // content is not inspected. The false rows include a name that is mp4 without a dot, a folder
    // called clip.mp4 and a path that does not exist.
    const std::pair<juce::File, bool> cases[] = {
        { folder.write ("song.MP4", "x"), true },
        { folder.write ("live.mkv", "x"), true },
        { folder.write ("old.MpG", "x"), true },
        { folder.write ("a.webm", "x"), true },
        { folder.write ("song.mp3", "x"), false },
        { folder.write ("mp4", "x"), false },
        { folder / "clip.mp4", false },
        { folder / "missing.mov", false },
    };
    for (const auto& [file, isVideo] : cases)
        EXPECT_EQ (TheApp::isVideoFile (file), isVideo) << file.getFileName();
}

TEST (VideoFileKinds, MoggFilesAreReadAsOggVorbis)
{
    juce::AudioFormatManager formats;
    AudioFormatRegistry::registerFormats (formats);

    const auto* ogg = TheApp::findAudioFormatForFile (formats, juce::File ("/tmp/a.ogg"));
    ASSERT_NE (ogg, nullptr);
    // Comparing with the pointer found for a.ogg proves that both spellings reach the very same
    // registered format object, not merely some format that accepts them.
    EXPECT_EQ (TheApp::findAudioFormatForFile (formats, juce::File ("/tmp/Song.MOGG")), ogg);
    EXPECT_EQ (TheApp::findAudioFormatForFile (formats, juce::File ("/tmp/b.mogg")), ogg);
    EXPECT_NE (TheApp::findAudioFormatForFile (formats, juce::File ("/tmp/c.WAV")), nullptr);
    EXPECT_EQ (TheApp::findAudioFormatForFile (formats, juce::File ("/tmp/d.xyz")), nullptr);
    EXPECT_EQ (TheApp::findAudioFormatForFile (formats, juce::File ("/tmp/noextension")), nullptr);
}

TEST (VideoImportErrors, AreWordedForWhatWentWrong)
{
    struct Case
    {
        const char* details;
        bool noDecodableAudio;
        const char* expected;
    };
    // Capitals in VIDEO DURATION LIMIT, Memory and ALLOCATE show that the text is matched without
    // regard to case. The duration row is the one whose message carries no Details part.
    const Case cases[] = {
        { "The video does not contain a readable audio stream (0x80004005)", true,
          "This video does not contain an audio track that Lyrevale can decode. Choose a video with a supported "
          "audio track.\n\nDetails: The video does not contain a readable audio stream (0x80004005)" },
        { "The video exceeds Lyrevale's 30-minute VIDEO DURATION LIMIT", false,
          "Lyrevale can import videos up to 30 minutes long. Choose a shorter video or split this video before "
          "importing it." },
        { "There is not enough Memory to import this video's audio", false,
          "There is not enough available memory to extract this video's audio. Close other applications or choose "
          "a shorter video, then try again.\n\nDetails: There is not enough Memory to import this video's audio" },
        { "Could not ALLOCATE the output", false,
          "There is not enough available memory to extract this video's audio. Close other applications or choose "
          "a shorter video, then try again.\n\nDetails: Could not ALLOCATE the output" },
        { "Audio decoding failed (0xc00d36b4)", false,
          "Lyrevale could not decode this video's audio. The audio codec may not be supported or the file may be "
          "damaged.\n\nDetails: Audio decoding failed (0xc00d36b4)" },
    };

    for (const auto& c : cases)
    {
        video::AudioMemoryExtractionResult result;
        result.result = juce::Result::fail (c.details);
        result.noDecodableAudio = c.noDecodableAudio;
        EXPECT_EQ (TheApp::describeVideoImportError (result), c.expected) << c.details;
    }
}
