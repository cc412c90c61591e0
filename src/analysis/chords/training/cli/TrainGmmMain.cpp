/*
 * Passes the arguments after the program name to the training command and returns its result as
 * the exit code.
 */
#include "analysis/chords/training/GmmTrainingCommand.h"

#include <iostream>

int main (int argc, char** argv)
{
    return GmmTrainingCommand::run (std::vector<std::string> (argv + 1, argv + argc), std::cout, std::cerr);
}
