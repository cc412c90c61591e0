/*
 * Turns command-line arguments into trained mixture files and an exit status. The arguments become
 * one Options value, the data file is loaded whole, and a single dimension is settled for all
 * points before they are split into groups of point indices. Each group is then expanded to dense
 * rows, trained and written through a temporary file. Wrong arguments travel as UsageError and end
 * the run before the data file is opened, while unusable data ends it before training. A group
 * that fails only marks the status, and the groups after it still train.
 */
#include "analysis/chords/training/GmmTrainingCommand.h"

#include "analysis/chords/training/GMM.h"
#include "analysis/chords/training/GMMTrainerBaseline.h"
#include "analysis/chords/training/SparseDatasetFile.h"
#include "analysis/chords/training/TextNumbers.h"
#include "analysis/chords/training/TrainingLog.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace gmm_command_detail
{
// The zeros are markers rather than usable settings: components 0 is refused by parseArguments,
// which makes that option compulsory, dimension 0 means "take it from the data", and threads 0 is
// replaced by the processor count.
struct Options
{
    std::string dataFile, output, dumpFile = GMMTrainerBaseline::defaultDumpFile;
    int components = 0, dimension = 0, iterations = 100, threads = 0, verbosity = 1;
    double minVariance = 1e-6, threshold = 1e-4;
    unsigned int seed = 1;
    bool byLabel = false, kMeansInit = true, quiet = false;
};

// Not derived from std::exception, so it needs the handler of its own in run. The message leaves
// out the usage text, which that handler adds.
struct UsageError
{
    std::string message;
};

// The template argument picks the type that text_numbers::parse fills. A false result becomes a
// UsageError naming the option, so callers never see a half-parsed value.
template <typename Number>
Number parseNumber (const std::string& option, const std::string& text)
{
    Number value {};
    if (! text_numbers::parse (text, value))
        throw UsageError { option + " takes a number, not \"" + text + "\"" };
    return value;
}

// Collects everything in one pass and checks ranges only afterwards, so options may come in any
// order and a repeated option keeps its last value.
Options parseArguments (const std::vector<std::string>& args)
{
    Options options;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& option = args[i];
        // Moves the loop's own index, so the value is not read again as an option. The next
        // argument is taken whatever it looks like: "--data --quiet" sets the data file to
        // "--quiet". The reference option still names the original argument after the move, which
        // keeps later messages right.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError { option + " needs a value" };
            return args[++i];
        };

        if (option == "--data")
            options.dataFile = value();
        else if (option == "--output")
            options.output = value();
        else if (option == "--components")
            options.components = parseNumber<int> (option, value());
        else if (option == "--dimension")
            options.dimension = parseNumber<int> (option, value());
        else if (option == "--iterations")
            options.iterations = parseNumber<int> (option, value());
        else if (option == "--min-variance")
            options.minVariance = parseNumber<double> (option, value());
        else if (option == "--threshold")
            options.threshold = parseNumber<double> (option, value());
        else if (option == "--threads")
            options.threads = parseNumber<int> (option, value());
        else if (option == "--seed")
            options.seed = parseNumber<unsigned int> (option, value());
        else if (option == "--verbosity")
            options.verbosity = parseNumber<int> (option, value());
        else if (option == "--dump")
            options.dumpFile = value();
        else if (option == "--init")
        {
            const auto& kind = value();
            if (kind != "kmeans" && kind != "random")
                throw UsageError { "--init is \"kmeans\" or \"random\", not \"" + kind + "\"" };
            options.kMeansInit = kind == "kmeans";
        }
        else if (option == "--by-label")
            options.byLabel = true;
        else if (option == "--quiet")
            options.quiet = true;
        else
            throw UsageError { "unknown argument \"" + option + "\"" };
    }

    if (options.dataFile.empty() || options.output.empty())
        throw UsageError { "--data and --output are needed" };
    if (options.components < 1)
        throw UsageError { "--components must be at least 1" };
    if (options.iterations < 1)
        throw UsageError { "--iterations must be at least 1" };
    // Written as a negation so that a NaN is refused too; a test for "<= 0.0" would let it
    // through.
    if (! (options.minVariance > 0.0))
        throw UsageError { "--min-variance must be above 0" };
    if (options.dimension < 0 || options.threads < 0)
        throw UsageError { "--dimension and --threads cannot be negative" };

    // The standard lets hardware_concurrency return 0 when the count is unknown, hence the lower
    // limit of 1.
    if (options.threads == 0)
        options.threads = (int) std::max (1u, std::thread::hardware_concurrency());
    // Applied after the loop, so --quiet wins over --verbosity wherever the two stand.
    if (options.quiet)
        options.verbosity = 0;
    return options;
}

// Row r holds the point members[r], with 0 wherever the point has no pair: dimension 4 with the
// pairs 1:2.5 and 3:1 gives 0, 2.5, 0, 1. The indices are not checked against the row length here;
// run must already have refused data that reaches beyond the dimension.
CentroidMatrix toDenseRows (const SparseDataset& data, const std::vector<size_t>& members, int dimension)
{
    CentroidMatrix rows;
    rows.reserve (members.size());
    for (const auto i : members)
    {
        std::vector<double> row ((size_t) dimension, 0.0);
        for (const auto& [index, value] : data[i])
            row[(size_t) index] = value;
        rows.push_back (std::move (row));
    }
    return rows;
}

/** Writes beside the target, then replaces it: an interrupted run never leaves half a model. */
bool writeModel (const GMM& gmm, const std::filesystem::path& target, std::ostream& err)
{
    auto temporary = target;
    // Appends to the whole file name, so "3.model" becomes "3.model.partial" in the same folder,
    // and the rename below stays within one directory.
    temporary += ".partial";
    {
        // The inner scope closes the stream before the rename, because some platforms refuse to
        // rename a file that is still open. A partial file left by an earlier run is overwritten.
        std::ofstream out (temporary, std::ios::trunc);
        if (! out)
        {
            err << "cannot write " << temporary.string() << "\n";
            return false;
        }
        gmm.write (out);
        if (! out)
        {
            err << "cannot write " << temporary.string() << "\n";
            return false;
        }
    }

    std::error_code error;
    std::filesystem::rename (temporary, target, error);
    if (error)
    {
        err << "cannot replace " << target.string() << ": " << error.message() << "\n";
        // This reuses the error variable, so the rename's reason has to be printed first. A failed
        // removal goes unreported, as the result is false either way.
        std::filesystem::remove (temporary, error);
        return false;
    }
    return true;
}
} // namespace gmm_command_detail

// The defaults quoted in this text are typed by hand, so a change to the initial values in Options
// has to be repeated here.
const char* GmmTrainingCommand::usage()
{
    return "usage: lyrevale_train_gmm --data FILE --components K --output PATH [options]\n"
           "  --data FILE          sparse data file: a label, then index:value pairs, one point per line\n"
           "  --components K       Gaussians per mixture\n"
           "  --output PATH        the model file, or with --by-label the folder for <label>.model files\n"
           "  --by-label           train one mixture per label\n"
           "  --dimension D        dimensions of the points (default: largest index + 1)\n"
           "  --iterations N       most EM iterations (default 100)\n"
           "  --min-variance V     floor of every variance (default 1e-6)\n"
           "  --threshold T        least log-likelihood gain to go on (default 1e-4)\n"
           "  --init kmeans|random initial means (default kmeans)\n"
           "  --threads N          workers (default: one per processor)\n"
           "  --seed S             seed of the random draws (default 1)\n"
           "  --dump FILE          intermediate model file (default gmm-training-intermediate-dump.model;\n"
           "                       an empty name writes none)\n"
           "  --verbosity V        0 quiet, 1 iterations, 2 step timings (default 1)\n"
           "  --quiet              no progress output\n";
}

int GmmTrainingCommand::run (const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    using namespace gmm_command_detail;
    namespace fs = std::filesystem;

    // Help is recognised only as the sole argument. Beside others, "--help" reaches parseArguments
    // and is refused as unknown, with status 2.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
    {
        out << usage();
        return 0;
    }

    Options options;
    try
    {
        options = parseArguments (args);
    }
    catch (const UsageError& e)
    {
        err << e.message << "\n" << usage();
        return 2;
    }

    SparseDataset data;
    std::vector<int32_t> labels;
    const auto result = readSparseDataset (options.dataFile, data, labels);
    if (result.failed())
    {
        err << result.getErrorMessage() << "\n";
        return 1;
    }
    if (data.empty())
    {
        err << options.dataFile << ": the file holds no points\n";
        return 1;
    }

    int count = 0, dimension = 0;
    sparseDatasetShape (data, count, dimension);
    // The option can widen the points but not narrow them. Data of dimension 10 with --dimension
    // 24 trains on 24 columns, the last 14 all zero; with --dimension 8 the run stops, since
    // toDenseRows would write past the end of its rows.
    if (options.dimension > 0)
    {
        if (dimension > options.dimension)
        {
            err << options.dataFile << ": an index reaches dimension " << dimension << ", beyond --dimension "
                << options.dimension << "\n";
            return 1;
        }
        dimension = options.dimension;
    }
    if (dimension == 0)
    {
        err << options.dataFile << ": the points hold no values\n";
        return 1;
    }

    // Holds indices into data, in file order, rather than copies of the points. Without --by-label
    // everything falls under key 0. The map iterates in ascending label order, which fixes the
    // order of training.
    std::map<int32_t, std::vector<size_t>> groups;
    for (size_t i = 0; i < data.size(); ++i)
        groups[options.byLabel ? labels[i] : 0].push_back (i);

    if (options.byLabel)
    {
        std::error_code error;
        // A folder that already exists is no error, so a run can be repeated into the same place.
        // Without --by-label nothing is created, and the parent of the output file must exist.
        fs::create_directories (options.output, error);
        if (error)
        {
            err << "cannot make the folder " << options.output << ": " << error.message() << "\n";
            return 1;
        }
    }

    // The log's destination outlives this call, so the caller's setting is kept here and put back
    // after the loop.
    auto* previousLog = training_log::getOutput();
    training_log::setOutput (options.quiet ? nullptr : stdout);
    // Seeded once for the whole run, not per group: what a later group draws from rand depends on
    // how many draws the groups before it made.
    std::srand (options.seed);

    int status = 0;
    for (const auto& [label, members] : groups)
    {
        // With --by-label, output "models" and label -3 give "models/-3.model".
        const fs::path target = options.byLabel ? fs::path (options.output) / (std::to_string (label) + ".model")
                                                 : fs::path (options.output);
        if (! options.quiet)
            out << "training " << options.components << " components on " << members.size() << " points of "
                << dimension << " dimensions -> " << target.string() << std::endl;

        try
        {
            // Mixture and trainer are built afresh for every group, so no parameters carry over
            // from one label to the next. The diagonal type is the only one GaussianComponent
            // accepts.
            GMM gmm (options.components, COVTYPE_DIAGONAL);
            GMMTrainerBaseline trainer (options.iterations, options.minVariance, options.threshold,
                                        options.kMeansInit ? 1 : 0, options.threads, options.verbosity);
            trainer.setIntermediateDumpFile (options.dumpFile);
            trainer.train (gmm, toDenseRows (data, members, dimension));
            // writeModel has already printed the reason. Nothing sets the status back to 0, so one
            // failed group decides the exit status even if later ones succeed.
            if (! writeModel (gmm, target, err))
                status = 1;
        }
        catch (const std::exception& e)
        {
            // Also reached when memory runs out while the dense rows are built, since that
            // expansion happens inside the try block.
            err << "training " << target.string() << " failed: " << e.what() << "\n";
            status = 1;
        }
    }

    training_log::setOutput (previousLog);
    return status;
}
