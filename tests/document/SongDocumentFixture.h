#pragma once

#include "document/Identifiers.h"
#include "document/NotesDataModel.h"
#include "document/SongDocument.h"
#include "document/SongFile.h"
#include "support/RecordingSongServices.h"
#include "support/ScriptedAudioModel.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

/** A song document's world: settings whose songs, audio and other-audio folders lie in a temporary
    folder, the notes model in the store, an audio model whose loads the test plays out, and recording
    services in place of the models and the application.
*/
struct SongDocumentFixture : ::testing::Test
{
    SongDocumentFixture()
    {
        context.songDocumentServices = &services;
        context.store.add (notes);
        context.putSongFoldersIn (root.getFile());
    }

    juce::File songDir() const { return root / "Songs"; }
    juce::File audioDir() const { return root / "Music"; }

    /** A file standing for audio (the scripted model never reads it). */
    juce::File writeAudio (const juce::String& relativePath) const { return root.write (relativePath, "audio"); }

    /** A new song for an audio file inside the audio folder, not yet active. */
    std::unique_ptr<SongDocument> makeNewSong (const juce::String& audioName = "Band/Song.mp3",
                                               int startMode = SongDocument::startNothing)
    {
        auto document = std::make_unique<SongDocument> (audio, juce::File(), startMode);
        EXPECT_TRUE (document->createNewSong (writeAudio ("Music/" + audioName)).wasOk());
        return document;
    }

    /** Writes a song file playing `audioName` of the audio folder, after `edit` has shaped it. */
    juce::File writeSongFile (const juce::String& relativePath, const juce::String& audioName,
                              const std::function<void (juce::ValueTree&)>& edit = {}) const
    {
        writeAudio ("Music/" + audioName);
        juce::ValueTree song (IDs::SongData);
        song.setProperty (IDs::audioFilename, audioName, nullptr);
        SongFile::normalise (song, nullptr);
        if (edit != nullptr)
            edit (song);
        auto file = root / relativePath;
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (SongFile::write (song, file, SongFile::documentLineWrap).wasOk());
        return file;
    }

    /** Opens a song file as the application does (not yet active). */
    std::unique_ptr<SongDocument> openSong (const juce::File& songFile, int startMode = SongDocument::startNothing)
    {
        auto document = std::make_unique<SongDocument> (audio, songFile, startMode);
        EXPECT_TRUE (document->loadSong().wasOk());
        return document;
    }

    /** Runs everything posted to the message loop so far. */
    static void settle()
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([done] { return *done; }, 5000));
    }

    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder root;
    lyrevale::test::RecordingSongServices services;
    lyrevale::test::ScriptedAudioModel audio;
    NotesDataModel notes;
    lyrevale::test::ScriptedUserDialogs& dialogs = context.dialogs;

    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
};
