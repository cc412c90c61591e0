#pragma once

#include <string>
#include <vector>

namespace juce
{
class Random;
}

/** The pair of whole numbers {numerator, denominator} whose ratio approximates x (> 0), from x's
    continued fraction cut where the remainder falls below tolerance (or within it of a whole
    term): 1e-10 turns a rate ratio into the resampler's factors, 48000 / 44100 into {160, 147}.
*/
std::vector<double> continuedFraction (double x, double tolerance);

/** A new identifier of six characters: a letter, then five letters or digits, drawn from a
    generator seeded from the system.
*/
std::string randomIdText();

/** The same drawn from the given generator (the first character of "A".."Z", "a".."z", the others
    of those followed by "0".."9"), so a seeded generator gives the same text every time.
*/
std::string randomIdText (juce::Random& random);
