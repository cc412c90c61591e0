#include "settings/DeploymentConfig.h"
#include "support/PipeFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST (DeploymentConfig, ReadsTheVendorPagesAndTheUpdateService)
{
    const auto config = DeploymentConfig::fromJson (R"json({
        "website": "https://www.verdanta.test",
        "documentationSite": "https://docs.verdanta.test",
        "keyCommandsPage": "https://docs.verdanta.test/keys",
        "downloadPage": "https://www.verdanta.test/download",
        "releaseNotesPage": "javascript:alert(1)",
        "updateService": {
    "address" : "https://api.verdanta.test/",
                "user" : " svc@verdanta.test ",
                         "password" : " sc ram",
                                      "connectionTimeoutMs" : 2500 }
    })json");

    EXPECT_EQ (config.website, "https://www.verdanta.test");
    EXPECT_EQ (config.documentationSite, "https://docs.verdanta.test");
EXPECT_EQ (config.keyCommandsPage, "https://docs.verdanta.test/keys");
EXPECT_EQ (config.downloadPage, "https://www.verdanta.test/download");
EXPECT_TRUE (config.releaseNotesPage.isEmpty()) << "only web pages go to the browser";
EXPECT_EQ (config.updateService.address, "https://api.verdanta.test") << "no trailing slash before the paths";
EXPECT_EQ (config.updateService.user, "svc@verdanta.test");
EXPECT_EQ (config.updateService.scrambledPassword, " sc ram") << "a password keeps its spaces";
EXPECT_EQ (config.updateService.connectionTimeoutMs, 2500);
EXPECT_TRUE (config.hasUpdateService());
}

TEST (DeploymentConfig, AnIncompleteServiceIsNoService)
{
    for (const auto* json : { R"({})", R"({"updateService":{"user":"a","password":"b"}})",
                              R"({"updateService":{"address":"https://api.verdanta.test","password":"b"}})",
                              R"({"updateService":{"address":"https://api.verdanta.test","user":"a"}})",
                              R"({"updateService":{"address":"https://api.verdanta.test","user":"a","password":7}})" })
    {
        const auto config = DeploymentConfig::fromJson (json);
        EXPECT_FALSE (config.hasUpdateService()) << json;
        EXPECT_EQ (config.updateService.connectionTimeoutMs, 10000) << json;
    }
}

TEST (DeploymentConfig, SendsTheCredentialOnlyOverHttpsOrToThisMachine)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://api.verdanta.test", true },
        { "HTTPS://api.verdanta.test:8443/v1", true },
        { "http://127.0.0.1:8080", true },
        { "http://localhost:8080", true },
        { "http://[::1]:8080", true },
        { "http://api.verdanta.test", false },
        { "http://127.0.0.1.verdanta.test", false },
        { "http://localhost.verdanta.test", false },
        { "https://user:secret@api.verdanta.test", false },
        { "ftp://api.verdanta.test", false },
        { "api.verdanta.test", false },
        { "https://", false },
        { "", false },
    };
    for (const auto& [address, acceptable] : cases)
        EXPECT_EQ (DeploymentConfig::isAcceptableServiceAddress (address), acceptable) << address;
}

TEST (DeploymentConfig, AMissingFileIsEmptyAndABrokenOneFailsWithoutQuotingIt)
{
    lyrevale::test::TemporaryFolder folder;
    const auto file = DeploymentConfig::getFile (folder.getFile());
    EXPECT_EQ (file.getFileName(), "deployment.json");

    auto result = juce::Result::fail ("not yet");
    EXPECT_FALSE (DeploymentConfig::load (file, &result).hasUpdateService());
    EXPECT_TRUE (result.wasOk()) << "no file means nothing is configured";

    file.replaceWithText (R"({"updateService": {"password": "hunter2" )");
    const auto config = DeploymentConfig::load (file, &result);
    EXPECT_TRUE (result.failed());
    EXPECT_FALSE (result.getErrorMessage().contains ("hunter2"));
    EXPECT_FALSE (config.hasUpdateService());

    file.replaceWithText (R"(["https://api.verdanta.test"])");
    DeploymentConfig::load (file, &result);
    EXPECT_TRUE (result.failed());
}

// A time-out far beyond the int range is limited before it becomes an int (the cast alone would be
// undefined behaviour).
TEST (DeploymentConfig, ATimeOutBeyondAnyIntIsLimitedLikeAnyOther)
{
    struct Case
    {
        const char* timeout;
        int expected;
    };
    for (const auto& c : { Case { "1e300", 60000 }, Case { "-1e300", 1 }, Case { "4294967296", 60000 },
                           Case { "-2147483649", 1 }, Case { "0.5", 1 }, Case { "1234.9", 1234 } })
    {
        const auto config = DeploymentConfig::fromJson (
            juce::String (R"({"updateService":{"address":"https://a.test","user":"u","password":"p","connectionTimeoutMs":)") +
            c.timeout + "}}");
        EXPECT_EQ (config.updateService.connectionTimeoutMs, c.expected) << c.timeout;
    }
}

TEST (DeploymentConfig, AFileBeyondItsCapIsNotRead)
{
    lyrevale::test::TemporaryFolder folder;
    const auto file = folder.write ("deployment.json", R"({"website":"https://www.verdanta.test","padding":")" +
                                                           juce::String::repeatedString ("x", (int) DeploymentConfig::maxFileBytes) +
                                                           "\"}");
    auto result = juce::Result::ok();
    const auto config = DeploymentConfig::load (file, &result);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (config.website.isEmpty());
}

TEST (DeploymentConfig, APipeNamedLikeTheFileIsRefusedWithoutWaitingForAWriter)
{
    // The file is read at every start: a pipe of its name must not hold the start.
    lyrevale::test::TemporaryFolder folder;
    const auto pipe = DeploymentConfig::getFile (folder.getFile());
    ASSERT_TRUE (lyrevale::test::makePipe (pipe));

    auto read = lyrevale::test::readWithoutWaitingOn (pipe,
                                                      [&pipe]
                                                      {
                                                          auto result = juce::Result::ok();
                                                          DeploymentConfig::load (pipe, &result);
                                                          return result;
                                                      });
    EXPECT_EQ (read.getErrorMessage(), "The deployment file cannot be read.");
}

TEST (DeploymentConfig, NamesTheLyricsServiceAsATextOrAnObject)
{
    const std::pair<const char*, const char*> cases[] = {
        { R"({ "lyricsService": "https://lyrics.example/" })", "https://lyrics.example" },
        { R"({ "lyricsService": { "address": " http://127.0.0.1:8080// " } })", "http://127.0.0.1:8080" },
        { R"({ "lyricsService": 5 })", "" },
        { R"({ "website": "https://www.verdanta.test" })", "" },
    };

    for (const auto& [json, address] : cases)
        EXPECT_EQ (DeploymentConfig::fromJson (json).lyricsService, address) << json;
}

TEST (DeploymentConfig, NamesTheWebSearchServiceWithoutItsTrailingSlash)
{
    const std::pair<const char*, const char*> cases[] = {
        { R"({ "webSearchService": " https://wiki.example/ " })", "https://wiki.example" },
        { R"({ "webSearchService": ["https://wiki.example"] })", "" },
        { R"({ "lyricsService": "https://lyrics.example" })", "" },
    };

    for (const auto& [json, address] : cases)
        EXPECT_EQ (DeploymentConfig::fromJson (json).webSearchService, address) << json;
}
