#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace lyrevale::test
{
/** Collects what is written to std::cerr and std::cout while it exists (from the thread that runs
    the test), and puts the streams back afterwards. */
class StandardStreamCapture
{
public:
    StandardStreamCapture()
        : previousError (std::cerr.rdbuf (errorText.rdbuf()))
        , previousOutput (std::cout.rdbuf (outputText.rdbuf()))
    {
    }

    ~StandardStreamCapture()
    {
        std::cerr.rdbuf (previousError);
        std::cout.rdbuf (previousOutput);
    }

    std::string getError() const { return errorText.str(); }
    std::string getOutput() const { return outputText.str(); }

private:
    std::ostringstream errorText, outputText;
    std::streambuf* previousError;
    std::streambuf* previousOutput;
};
} // namespace lyrevale::test
