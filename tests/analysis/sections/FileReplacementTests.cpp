/*
 * Exercises saving text through symbolic links on a real temporary folder. makeLink lays out a
 * link, replaceFileWithText saves through it, and the tests then inspect both ends: the link must
 * still be a link and the file behind it must hold the new text. findFileToReplace is checked
 * separately as the step that names the target, or gives a reason when there is none. Folder
 * counts show whether a save left extra entries behind.
 */
#include "analysis/sections/files/FileReplacement.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

using lyrevale::test::TemporaryFolder;

namespace
{
/** A link below the folder to a native path (absolute or relative to the link's own folder). */
juce::File makeLink (const TemporaryFolder& folder, const juce::String& relativePath, const juce::String& pointsTo)
{
    const auto link = folder / relativePath;
    // The link's own folder has to exist before the link can be created in it; the target is not
    // checked here, so a caller can make a dangling link.
    link.getParentDirectory().createDirectory();
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE (juce::File::createSymbolicLink (link, pointsTo, false)) << link.getFullPathName();
    return link;
}

// Directories count as well as files, so a leftover of either kind changes the number; subfolders
// are not searched.
int countFilesIn (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
}
} // namespace

// A save through a link writes the file the link leads to and keeps the link, whichever way the
// link names it.
TEST (FileReplacement, ASaveThroughALinkWritesTheFileItLeadsToAndKeepsTheLink)
{
    struct Case
    {
        const char* name;
        std::function<juce::File (const TemporaryFolder&)> makeLinkToReal; // real: "Real/Song.txt"
        bool realExistedBefore;
    };
    const Case cases[] {
        { "absolute", [] (const TemporaryFolder& f)
          { return makeLink (f, "Links/Song.txt", (f / "Real/Song.txt").getFullPathName()); }, true },
        { "relative", [] (const TemporaryFolder& f) { return makeLink (f, "Links/Song.txt", "../Real/Song.txt"); },
          true },
        { "a chain of links", [] (const TemporaryFolder& f)
          {
              // The inner link's relative target is resolved from Middle, not from Links, so the
              // path runs Links/Song.txt, Middle/Song.txt, Real/Song.txt.
              makeLink (f, "Middle/Song.txt", "../Real/Song.txt");
              return makeLink (f, "Links/Song.txt", (f / "Middle/Song.txt").getFullPathName());
          },
          true },
        { "dangling, into a folder that exists", [] (const TemporaryFolder& f)
          { return makeLink (f, "Links/Song.txt", "../Real/Song.txt"); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder folder;
        const auto real = folder / "Real/Song.txt";
        // The folder is made even when the file is not, which is what sets the dangling case apart
        // from a link into a missing folder.
        real.getParentDirectory().createDirectory();
        if (c.realExistedBefore)
            real.replaceWithText ("old");
        const auto link = c.makeLinkToReal (folder);

        ASSERT_TRUE (replaceFileWithText (link, "new", nullptr));
        EXPECT_TRUE (link.isSymbolicLink()) << "the link stays a link";
        EXPECT_EQ (real.loadFileAsString(), "new");
        EXPECT_EQ (link.loadFileAsString(), "new");
        EXPECT_EQ (countFilesIn (real.getParentDirectory()), 1) << "no temporary file is left beside the file";
        // The one entry is the link itself.
        EXPECT_EQ (countFilesIn (link.getParentDirectory()), 1) << "nothing beside the link";

        // By now the save has created the real file in the dangling case too, so this lookup meets
        // an existing target in each case.
        juce::File found;
        ASSERT_TRUE (findFileToReplace (link, found).wasOk());
        EXPECT_EQ (found, real);
    }
}

TEST (FileReplacement, ASaveThroughALinkThatLeadsNowhereIsRefusedWithAReason)
{
    TemporaryFolder folder;
    const auto intoMissingFolder = makeLink (folder, "Links/Song.txt", "../Gone/Song.txt");
    // A leads to B and B back to A, so following the links never reaches a file.
    const auto circle = makeLink (folder, "Links/A.txt", "B.txt");
    makeLink (folder, "Links/B.txt", "A.txt");

    for (const auto& link : { intoMissingFolder, circle })
    {
        SCOPED_TRACE (link.getFileName());
        // A marker path that must come back unchanged: a failed lookup leaves the output argument
        // alone.
        juce::File found ("/untouched");
        const auto result = findFileToReplace (link, found);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (link.getFullPathName())) << result.getErrorMessage();
        EXPECT_EQ (found, juce::File ("/untouched"));

        EXPECT_FALSE (replaceFileWithText (link, "new", nullptr));
        EXPECT_TRUE (link.isSymbolicLink()) << "the link stays as it was";
    }

    juce::File unused;
    EXPECT_EQ (findFileToReplace (intoMissingFolder, unused).getErrorMessage(),
               "The link \"" + intoMissingFolder.getFullPathName() + "\" points into the folder \"" +
                   (folder / "Gone").getFullPathName() + "\", which does not exist; nothing was saved.");
    EXPECT_FALSE ((folder / "Gone").exists()) << "no folder is made for it";
    // Song.txt, A.txt and B.txt: the refused saves added nothing beside the links.
    EXPECT_EQ (countFilesIn (folder / "Links"), 3);

    // A plain file is its own file to replace.
    const auto plain = folder.write ("Plain.txt", "x");
    juce::File found;
    ASSERT_TRUE (findFileToReplace (plain, found).wasOk());
    EXPECT_EQ (found, plain);
}
