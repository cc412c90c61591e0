/*
 * Runs the mixture trainer as a whole command and judges it by its exit status, its error text and
 * the files it leaves behind. Each test writes its input into a temporary folder and passes an
 * argument list through a helper that captures both streams; after a successful run the models are
 * loaded back as GMM objects. Three statuses are told apart: 0 for success, 1 for unusable data
 * and 2 for unusable arguments.
 */
#include "analysis/chords/training/GMM.h"
#include "analysis/chords/training/GmmTrainingCommand.h"
#include "analysis/chords/training/TrainingTestSupport.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace command_test
{
/** Labelled points: label 0 around (5, 5, 5), label 1 around (20, -20, 0). */
juce::String labelledPoints()
{
    const auto rows = training_test::pointsAround ({ { 5.0, 5.0, 5.0 }, { 20.0, -20.0, 0.0 } }, 200, 1.0, 9u);
    juce::String text;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // The row's parity is its label, which relies on the points alternating between the two
        // centres: row 0 gets label 0, row 1 label 1, row 2 label 0 again.
        text << (int) (i % 2);
        for (size_t d = 0; d < 3; ++d)
            text << " " << (int) d << ":" << juce::String (rows[i][d], 6);
        text << "\n";
    }
    return text;
}

struct Run
{
    int status;
    std::string out, err;
};

Run run (std::vector<std::string> args)
{
    std::ostringstream out, err;
    const int status = GmmTrainingCommand::run (args, out, err);
    return { status, out.str(), err.str() };
}
} // namespace command_test

TEST (GmmTrainingCommand, TrainsOneMixtureOrOnePerLabelAndWritesReadableModels)
{
    lyrevale::test::TemporaryFolder folder;
    const auto data = folder.write ("points.txt", command_test::labelledPoints()).getFullPathName().toStdString();
    const auto dump = (folder / "dump.model").getFullPathName().toStdString();
    const auto single = (folder / "all.model").getFullPathName().toStdString();
    const auto perLabel = (folder / "models").getFullPathName().toStdString();

    auto result = command_test::run ({ "--data", data, "--components", "2", "--output", single, "--threads", "2",
                                       "--dump", dump, "--quiet" });
    ASSERT_EQ (result.status, 0) << result.err;
    EXPECT_TRUE (juce::File (dump).existsAsFile()); // the intermediate model went where it was asked
    GMM both (single);
    EXPECT_EQ (both.numComponents, 2);
    EXPECT_EQ (both.dim, 3);
    EXPECT_FALSE (juce::File (single + ".partial").exists());

    result = command_test::run ({ "--data", data, "--components", "1", "--output", perLabel, "--by-label",
                                  "--init", "random", "--dump", "", "--quiet" });
    ASSERT_EQ (result.status, 0) << result.err;
    GMM first (perLabel + "/0.model"), second (perLabel + "/1.model");
    // With one component per model, the mean lies near the centre of that label's points. Label 0
    // has 5 in the first place and label 1 has -20 in the second; models under swapped names would
    // give 20 and 5 here.
    EXPECT_NEAR (first.components[0]->mean[0], 5.0, 0.2);
    EXPECT_NEAR (second.components[0]->mean[1], -20.0, 0.2);
}

TEST (GmmTrainingCommand, ReportsBadDataAndBadArguments)
{
    lyrevale::test::TemporaryFolder folder;
    const auto bad = folder.write ("bad.txt", "1 0:1\n2 0:x\n").getFullPathName().toStdString();
    const auto empty = folder.write ("empty.txt", "").getFullPathName().toStdString();
    const auto output = (folder / "out.model").getFullPathName().toStdString();

    auto result = command_test::run ({ "--data", bad, "--components", "1", "--output", output, "--quiet" });
    EXPECT_EQ (result.status, 1);
    EXPECT_EQ (result.err, bad + ": line 2: the value of \"0:x\" is not a finite number\n");
    EXPECT_FALSE (juce::File (output).exists());

    result = command_test::run ({ "--data", empty, "--components", "1", "--output", output, "--quiet" });
    EXPECT_EQ (result.status, 1);
    EXPECT_EQ (result.err, empty + ": the file holds no points\n");

    // All these lists name the empty file, which gave status 1 above when the arguments were
    // valid. Status 2 therefore shows that bad arguments are reported ahead of bad data.
    for (const auto& args : std::vector<std::vector<std::string>> {
             { "--data", empty },
             { "--data", empty, "--output", output, "--components", "0" },
             { "--data", empty, "--output", output, "--components", "two" },
             { "--data", empty, "--output", output, "--components", "1", "--init", "magic" },
             { "--data", empty, "--output", output, "--components", "1", "--frobnicate" },
             { "--data", empty, "--output", output, "--components", "1", "--min-variance", "0" } })
    {
        result = command_test::run (args);
        EXPECT_EQ (result.status, 2);
        EXPECT_NE (result.err.find ("usage: lyrevale_train_gmm"), std::string::npos);
    }
}
