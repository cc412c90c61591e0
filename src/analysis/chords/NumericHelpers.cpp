/*
 * Holds two unrelated helpers: one approximates a positive ratio by a pair of whole numbers, the
 * other draws short random identifiers.
 */
#include "analysis/chords/NumericHelpers.h"

#include <juce_core/juce_core.h>

#include <cmath>

std::vector<double> continuedFraction (double x, double tolerance)
{
    constexpr int maxTerms = 100;
    std::vector<double> terms;
    terms.reserve (maxTerms);

    auto rest = x;
    bool stopped = false;
    for (int i = 0; i < maxTerms && !stopped; ++i)
    {
        rest = 1.0 / rest;
        auto term = std::floor (rest);
        rest -= term;

        // A remainder this near zero ends the expansion, which also keeps the next reciprocal from
        // dividing by almost nothing. The other branch catches a whole number that rounding left
        // just short, such as 3.99999999999 for 4.
        if (rest < tolerance)
        {
            stopped = true;
        }
        else if (1.0 - rest < tolerance)
        {
            term += 1.0;
            stopped = true;
        }
        terms.push_back (term);
    }

    // An expansion that never settles is taken as its first term alone.
    if (!stopped)
        terms.resize (1);

    const auto last = terms.size() - 1;
    if (last == 0)
        return { 1.0, std::floor (1.0 / x) };

    // The continuant of the terms after the first is the numerator.
    double previous = 1.0, numerator = terms[1];
    // The terms expand 1 / x, so the denominator of that expansion is the numerator for x. For
    // 48000 / 44100 the terms are 0, 1, 11, 3, 4 and the numerator grows 1, 12, 37, 160.
    for (size_t j = 2; j <= last; ++j)
    {
        const auto next = terms[j] * numerator + previous;
        previous = numerator;
        numerator = next;
    }

    return { numerator, std::floor (numerator / x) };
}

std::string randomIdText()
{
    juce::Random random;
    random.setSeedRandomly();
    return randomIdText (random);
}

std::string randomIdText (juce::Random& random)
{
    static constexpr const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static constexpr const char lettersAndDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

    std::string text;
    // The bounds 52 and 62 leave out each array's closing NUL. One draw per character, in this
    // order, keeps seeded results repeatable.
    text += letters[random.nextInt (52)];
    for (int i = 1; i < 6; ++i)
        text += lettersAndDigits[random.nextInt (62)];
    return text;
}
