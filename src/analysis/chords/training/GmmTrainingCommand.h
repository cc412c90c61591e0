#pragma once

#include <ostream>
#include <string>
#include <vector>

/** The command-line trainer: reads a sparse data file, trains diagonal Gaussian mixtures by EM and writes
    their model text files. Run as

        lyrevale_train_gmm --data FILE --components K --output PATH [options]

    With --by-label one mixture is trained per label of the data file and PATH is a folder that receives
    "<label>.model" for each; otherwise all points train one mixture written to PATH. Models are written
    through a temporary file that replaces the target only when complete.
*/
class GmmTrainingCommand
{
public:
    /** args: the arguments after the program name. Returns the exit status: 0 done, 1 the data or an output
        could not be used (the reason on err), 2 the arguments were wrong (with the usage on err). */
    static int run (const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

    static const char* usage();
};
