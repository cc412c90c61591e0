#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The rules of the device settings' channel lists, apart from any component: the names of stereo
    pairs, the rows a list shows, which rows are on, how a click changes a channel set, and the
    buffer-size texts. Pure functions; any thread.
*/
struct AudioChannelRules
{
    /** The name of a stereo pair: the first name, " + ", and what the second adds after the words
        both begin with ("Out 1" and "Out 2" give "Out 1 + 2"; "Input 11" and "Input 12" give
        "Input 11 + Input 12", as a pair is only split at a space).
    */
    static juce::String getPairName (const juce::String& firstName, const juce::String& secondName);

    /** The rows of a channel list and the device channel each stands for (a pair's first channel). */
    struct Rows
    {
        juce::StringArray texts;
        std::vector<int> channels;
    };

    /** The rows for a device's channel names, leaving out the excluded channels (with stereo pairs,
        a pair whose first channel is excluded). A last channel without partner is a row of its own.
    */
    static Rows makeRows (const juce::StringArray& channelNames, const juce::BigInteger& excluded, bool stereoPairs);

    /** True when the row is on in `channels`: with stereo pairs when either channel of pair `row`
        is set, otherwise when the row's own channel is.
    */
    static bool isRowOn (const juce::BigInteger& channels, int row, int channelOfRow, bool stereoPairs);

    /** Switches one channel: off only while more than `minimum` are on; on, when `maximum` or more
        are on already, after switching off the lowest active channel when that lies below the new
        one, else the highest.
    */
    static void toggleWithLimits (juce::BigInteger& channels, int index, int minimum, int maximum);

    /** A click on pair `pair` of a stereo-pair list: the pairs are toggled with the pair limits
        (minimum / 2, maximum / 2) and every pair that was on before is switched off, so that only a
        newly chosen pair stays on. Returns the channels (both channels of a pair on or off).
    */
    static juce::BigInteger togglePair (const juce::BigInteger& channels, int pair, int minimum, int maximum);

    /** A buffer size as the size box lists it: "256 samples (5.3 ms)"; a rate of 0 counts as 48000. */
    static juce::String getBufferSizeText (int bufferSize, double sampleRate);
};
