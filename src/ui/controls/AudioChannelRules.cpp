/*
 * Turns device channel names and channel bit sets into list rows, and clicks on rows into new bit
 * sets. Names go through makeRows, which has getPairName join stereo partners and records the
 * device channel behind each text. isRowOn reads a set without changing it. toggleWithLimits edits
 * the set it is given, whereas togglePair folds channels into pairs, runs toggleWithLimits on
 * those and returns a new set.
 */
#include "ui/controls/AudioChannelRules.h"

juce::String AudioChannelRules::getPairName (const juce::String& firstName, const juce::String& secondName)
{
    juce::String common;
    const auto shorter = juce::jmin (firstName.length(), secondName.length());
    for (int length = 1; length <= shorter; ++length)
    {
        if (!firstName.substring (0, length).equalsIgnoreCase (secondName.substring (0, length)))
            break;
        common = firstName.substring (0, length);
    }

    // Split only at a space, or "Out 11" and "Out 12" would read "Out 11 + 2".
    while (common.isNotEmpty() && !juce::CharacterFunctions::isWhitespace (common.getLastCharacter()))
        common = common.dropLastCharacters (1);

    // With the shared part cut back to a space, "Out 11" and "Out 12" give "Out 11 + 12"; "Left"
    // and "Right" share nothing and stay whole.
    return firstName.trim() + " + " + secondName.substring (common.length()).trim();
}

AudioChannelRules::Rows AudioChannelRules::makeRows (const juce::StringArray& channelNames,
                                                     const juce::BigInteger& excluded, bool stereoPairs)
{
    Rows rows;
    const auto step = stereoPairs ? 2 : 1;
    for (int channel = 0; channel < channelNames.size(); channel += step)
    {
        if (excluded[channel])
            continue;

        const auto hasPartner = stereoPairs && channel + 1 < channelNames.size();
        rows.texts.add (hasPartner ? getPairName (channelNames[channel], channelNames[channel + 1])
                                   : channelNames[channel].trim());
        rows.channels.push_back (channel);
    }
    return rows;
}

bool AudioChannelRules::isRowOn (const juce::BigInteger& channels, int row, int channelOfRow, bool stereoPairs)
{
    if (stereoPairs)
        return channels[row * 2] || channels[row * 2 + 1];
    return channels[channelOfRow];
}

void AudioChannelRules::toggleWithLimits (juce::BigInteger& channels, int index, int minimum, int maximum)
{
    const auto numActive = channels.countNumberOfSetBits();
    if (channels[index])
    {
        if (numActive > minimum)
            channels.clearBit (index);
        return;
    }

    // At the maximum a click swaps channels: with a maximum of 2 and channels 2 and 3 on, clicking
    // 5 drops 2, while clicking 0 drops 3. An empty set has no lowest bit to drop, hence the
    // second test.
    if (numActive >= maximum && numActive > 0)
    {
        const auto lowest = channels.findNextSetBit (0);
        channels.clearBit (index > lowest ? lowest : channels.getHighestBit());
    }
    channels.setBit (index);
}

juce::BigInteger AudioChannelRules::togglePair (const juce::BigInteger& channels, int pair, int minimum, int maximum)
{
    juce::BigInteger pairsBefore;
    // One set channel is enough for its pair to count as on: channel 5 alone gives pair 2.
    for (int channel = 0; channel <= channels.getHighestBit(); ++channel)
        if (channels[channel])
            pairsBefore.setBit (channel / 2);

    auto pairs = pairsBefore;
    toggleWithLimits (pairs, pair, minimum / 2, maximum / 2);

    // With channels 0 and 1 on and a maximum of 8, clicking pair 2 leaves pairs 0 and 2 after the
    // toggle; dropping 0 here makes the result channels 4 and 5.
    for (int p = 0; p <= pairsBefore.getHighestBit(); ++p)
        if (pairsBefore[p] && pairs[p])
            pairs.clearBit (p);

    juce::BigInteger result;
    for (int p = 0; p <= pairs.getHighestBit(); ++p)
        if (pairs[p])
            result.setRange (p * 2, 2, true);
    return result;
}

juce::String AudioChannelRules::getBufferSizeText (int bufferSize, double sampleRate)
{
    // A rate of 0 would make the division below infinite.
    const auto rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    return juce::String (bufferSize) + " samples (" + juce::String (bufferSize * 1000.0 / rate, 1) + " ms)";
}
