/*
 * Drives the collector that gathers MIDI messages from an input, from direct play calls and, when
 * linked, from a keyboard state, and hands them over one block at a time. Messages wait in queues
 * until removeNextBlockOfMessages gives them sample positions from their time stamps, the previous
 * block's time and the present one. A second path shows the notes on the keyboard, from the
 * message loop or at once through updateKeyboardNow. Each test calls reset with a sample rate
 * before it hands in messages; a queue that overflows loses its notes and turns everything off
 * instead.
 */
#include "audio/RealtimeMidiMessageCollector.h"

#include "support/ScopedAllocationCounter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct PlacedEvent
{
    int position;
    juce::MidiMessage message;
};

// Copies each message out of the buffer, so the list stays usable after the buffer is gone, as
// takeBlock needs.
std::vector<PlacedEvent> eventsOf (const juce::MidiBuffer& buffer)
{
    std::vector<PlacedEvent> events;
    for (const auto metadata : buffer)
        events.push_back ({ metadata.samplePosition, metadata.getMessage() });
    return events;
}

// Message time stamps are in seconds while the collector's block times are in milliseconds, hence
// the factor 0.001 at the callers.
juce::MidiMessage noteAt (int note, double seconds)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100).withTimeStamp (seconds);
}

void expectAllNotesOffOnEveryChannel (const std::vector<PlacedEvent>& events)
{
    ASSERT_EQ (events.size(), 16u);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_TRUE (events[(size_t) i].message.isAllNotesOff());
        EXPECT_EQ (events[(size_t) i].message.getChannel(), i + 1);
        EXPECT_EQ (events[(size_t) i].position, 0);
    }
}

// A clock far from 0, in milliseconds, so the arithmetic of real time stamps is exercised.
constexpr double blockStartMs = 5.0e6;
} // namespace

TEST (RealtimeMidiMessageCollector, OverflowOfEitherSynthQueueStartsTheNextBlockWithAllNotesOff)
{
    // Messages from an input and played ones wait in different queues, and the overflow of either
    // must have the same result.
    for (const bool fromMidiInput : { true, false })
    {
        SCOPED_TRACE (fromMidiInput ? "MIDI input" : "notes the owner plays");
        RealtimeMidiMessageCollector collector (nullptr);
        collector.reset (44100.0);

        // The count has to stay above what the queue holds, or nothing overflows and the notes
        // themselves come out.
        for (int i = 0; i < 600; ++i)
        {
            const auto message = juce::MidiMessage::noteOn (1, 40 + i % 40, (juce::uint8) 90);
            if (fromMidiInput)
                collector.handleIncomingMidiMessage (nullptr, message);
            else
                collector.playMessage (message);
        }

        juce::MidiBuffer buffer;
        collector.removeNextBlockOfMessages (buffer, 512);
        expectAllNotesOffOnEveryChannel (eventsOf (buffer));

        // The reset is done once; later notes play again.
        buffer.clear();
        collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
        collector.removeNextBlockOfMessages (buffer, 512);
        const auto events = eventsOf (buffer);
        ASSERT_EQ (events.size(), 1u);
        EXPECT_TRUE (events[0].message.isNoteOn());
    }
}

TEST (RealtimeMidiMessageCollector, BurstsThatFitTheQueueAreDeliveredInOrder)
{
    RealtimeMidiMessageCollector collector (nullptr);
    collector.reset (44100.0);

    // Exactly the capacity must still fit without the overflow reset. Note numbers wrap at 128, so
    // message 130 carries note 2.
    for (int i = 0; i < RealtimeMidiMessageCollector::queueCapacity; ++i)
        collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 90));

    juce::MidiBuffer buffer;
    collector.removeNextBlockOfMessages (buffer, 512);
    const auto events = eventsOf (buffer);
    ASSERT_EQ (events.size(), (size_t) RealtimeMidiMessageCollector::queueCapacity);
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ (events[i].message.getNoteNumber(), (int) (i % 128));
}

TEST (RealtimeMidiMessageCollector, PlacesMessagesByTheirTimeStamps)
{
    // At 1000 Hz one sample is one millisecond; blocks of 100 samples.
    struct Case
    {
        const char* name;
        double elapsedMs;     // since the previous block
        double messageMs;     // after the previous block's time
        int expectedPosition; // -1: dropped
    };

    // The interval since the previous block decides the rule. Up to one block long, a message
    // keeps its distance from now; longer, the whole interval is squeezed into the block; beyond
    // 32 blocks, only the last 3200 ms count. Results outside the block are held at its first or
    // last sample.
    const Case cases[] = {
        { "in time: kept at its distance from the block's end", 100.0, 30.0, 30 },
        { "stamped before the previous block: first sample", 100.0, -20.0, 0 },
        { "stamped after now: last sample", 100.0, 150.0, 99 },
        { "short block interval: late messages gather at the end", 50.0, 40.0, 90 },
        { "two blocks late, at the first block's start", 200.0, 0.0, 0 },
        { "two blocks late, halfway", 200.0, 100.0, 50 },
        { "two blocks late, near now", 200.0, 190.0, 95 },
        { "more than 32 blocks late: older than the window is dropped", 4000.0, 500.0, -1 },
        { "more than 32 blocks late: the window's start", 4000.0, 800.0, 0 },
        { "more than 32 blocks late: near now", 4000.0, 3999.0, 99 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RealtimeMidiMessageCollector collector (nullptr);
        collector.reset (1000.0);
        // Set after reset and paired with an explicit present time below, so the result depends on
        // no real clock.
        collector.setLastBlockTime (blockStartMs);

        collector.handleIncomingMidiMessage (nullptr, noteAt (64, (blockStartMs + c.messageMs) * 0.001));

        juce::MidiBuffer buffer;
        // After 50 ms, a message at 40 lies 10 ms before now and lands at 100 - 10 = 90. After 200
        // ms, one at 190 lands at 190 * 100 / 200 = 95. After 4000 ms the window starts at 800, so
        // a message at 500 is dropped and one at 3999 lands at 3199 * 100 / 3200, cut to 99.
        collector.removeNextBlockOfMessages (buffer, 100, blockStartMs + c.elapsedMs);
        const auto events = eventsOf (buffer);

        if (c.expectedPosition < 0)
        {
            EXPECT_TRUE (events.empty());
            continue;
        }

        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].position, c.expectedPosition);
    }
}

TEST (RealtimeMidiMessageCollector, PlacesTheBlockAtTheGivenStartOfTheBuffer)
{
    RealtimeMidiMessageCollector collector (nullptr);
    collector.reset (1000.0);
    collector.setLastBlockTime (blockStartMs);
    collector.handleIncomingMidiMessage (nullptr, noteAt (64, (blockStartMs + 30.0) * 0.001));
    collector.handleIncomingMidiMessage (nullptr, noteAt (65, (blockStartMs + 500.0) * 0.001));

    juce::MidiBuffer buffer;
    // The last argument shifts the whole block: positions run from 256 to 355, and the message
    // stamped after the present time is held at 355.
    collector.removeNextBlockOfMessages (buffer, 100, blockStartMs + 100.0, 256);
    const auto events = eventsOf (buffer);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].position, 256 + 30);
    EXPECT_EQ (events[1].position, 256 + 99);
}

TEST (RealtimeMidiMessageCollector, PlayedNotesComeBeforeMidiInputAndKeepTheirOwnOrder)
{
    RealtimeMidiMessageCollector collector (nullptr);
    collector.reset (1000.0);
    collector.setLastBlockTime (blockStartMs);

    // Equal time stamps give all three notes the same sample, so only the order in which the
    // queues are emptied decides. The input note goes in first to show that arrival order across
    // queues does not count.
    const auto at = (blockStartMs + 10.0) * 0.001;
    collector.handleIncomingMidiMessage (nullptr, noteAt (70, at));
    collector.playMessage (noteAt (60, at));
    collector.playMessage (noteAt (61, at));

    juce::MidiBuffer buffer;
    collector.removeNextBlockOfMessages (buffer, 100, blockStartMs + 100.0);
    const auto events = eventsOf (buffer);
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].message.getNoteNumber(), 60);
    EXPECT_EQ (events[1].message.getNoteNumber(), 61);
    EXPECT_EQ (events[2].message.getNoteNumber(), 70);
}

TEST (RealtimeMidiMessageCollector, TakesOnlyMessagesOfOneToThreeBytes)
{
    RealtimeMidiMessageCollector collector (nullptr);
    collector.reset (44100.0);

    // With its start and end bytes this message is six bytes long and is left out; the clock has
    // one byte and the program change two.
    const juce::uint8 sysex[] = { 1, 2, 3, 4 };
    collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage::createSysExMessage (sysex, 4));
    collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage (0xf8)); // timing clock
    collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage::programChange (2, 5));

    juce::MidiBuffer buffer;
    collector.removeNextBlockOfMessages (buffer, 256);
    const auto events = eventsOf (buffer);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].message.getRawDataSize(), 1);
    EXPECT_TRUE (events[1].message.isProgramChange());
}

//==============================================================================
class CollectorWithKeyboard : public ::testing::Test
{
protected:
    void SetUp() override { collector.reset (44100.0); }

    std::vector<PlacedEvent> takeBlock()
    {
        juce::MidiBuffer buffer;
        collector.removeNextBlockOfMessages (buffer, 512);
        return eventsOf (buffer);
    }

    // Declared before the collector, which is given its address: members are destroyed in reverse
    // order, so the keyboard outlives the collector.
    juce::MidiKeyboardState keyboard;
    RealtimeMidiMessageCollector collector { &keyboard };
};

TEST_F (CollectorWithKeyboard, WithTheLinkOffMouseNotesAreSilentAndMidiInputIsNotShown)
{
    keyboard.noteOn (1, 60, 0.8f);
    EXPECT_TRUE (takeBlock().empty());

    collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));
    const auto events = takeBlock();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].message.getNoteNumber(), 64);

    // Brings the display up to date at once, so the key is off because of the link and not because
    // the message loop has not run.
    collector.updateKeyboardNow();
    EXPECT_FALSE (keyboard.isNoteOn (1, 64));
}

TEST_F (CollectorWithKeyboard, WithTheLinkOnTheKeyboardPlaysAndShowsWhatOthersPlayWithoutEcho)
{
    collector.setKeyboardLink (true);

    keyboard.noteOn (1, 60, 0.8f);
    keyboard.noteOff (1, 60, 0.0f);
    auto events = takeBlock();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_TRUE (events[0].message.isNoteOn());
    EXPECT_EQ (events[0].message.getNoteNumber(), 60);
    EXPECT_TRUE (events[1].message.isNoteOff());

    collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90));
    collector.playMessage (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 80));
    EXPECT_EQ (takeBlock().size(), 2u);

    // The display side runs on the message loop.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [this] { return keyboard.isNoteOn (2, 64) && keyboard.isNoteOn (1, 67); }, 2000));

    // The keys the collector lit itself do not come back as keyboard notes.
    EXPECT_TRUE (takeBlock().empty());

    // All notes off on channel 2 clears only that channel's keys; the played note on channel 1
    // stays lit.
    collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage::allNotesOff (2));
    collector.updateKeyboardNow();
    EXPECT_FALSE (keyboard.isNoteOn (2, 64));
    EXPECT_TRUE (keyboard.isNoteOn (1, 67));
}

TEST_F (CollectorWithKeyboard, DisplayOverflowTurnsTheWholeKeyboardOff)
{
    // Lights a key first, so that the overflow has something to turn off.
    collector.setKeyboardLink (true);
    collector.playMessage (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 80));
    collector.updateKeyboardNow();
    ASSERT_TRUE (keyboard.isNoteOn (1, 50));

    // The message loop does not run during this loop, so nothing empties the display queue in
    // between.
    for (int i = 0; i < 600; ++i)
        collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (3, 70, (juce::uint8) 90));
    collector.updateKeyboardNow();

    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (keyboard.isNoteOnForChannels (0xffff, note)) << note;

    // Afterwards the display works again.
    collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (3, 72, (juce::uint8) 90));
    collector.updateKeyboardNow();
    EXPECT_TRUE (keyboard.isNoteOn (3, 72));
}

TEST_F (CollectorWithKeyboard, DiscardingTheQueuesDropsWaitingNotesAndOverflows)
{
    collector.setKeyboardLink (true);
    for (int i = 0; i < 600; ++i)
        collector.playMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));

    // Discarding must also forget the overflow itself, or the next block would hold the 16
    // all-notes-off messages.
    collector.discardQueues();
    EXPECT_TRUE (takeBlock().empty());
    collector.updateKeyboardNow();
    EXPECT_FALSE (keyboard.isNoteOn (1, 60));
}

TEST (RealtimeMidiMessageCollector, FillingABlockAllocatesNothing)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";

    RealtimeMidiMessageCollector collector (nullptr);
    collector.reset (44100.0);
    juce::MidiBuffer buffer;
    // Reserved before counting starts, since a buffer that grows while messages are added would
    // show up as an allocation.
    buffer.ensureSize (16384);

    for (int i = 0; i < 200; ++i)
        collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 90));

    {
        lyrevale::test::ScopedAllocationCounter counter;
        collector.removeNextBlockOfMessages (buffer, 512);
        EXPECT_EQ (counter.getAllocations(), 0);
        EXPECT_EQ (counter.getDeallocations(), 0);
    }

    // The overflow reset too.
    buffer.clear();
    for (int i = 0; i < 600; ++i)
        collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));

    // The 600 messages are in already, so this counts only the block that answers the overflow.
    lyrevale::test::ScopedAllocationCounter counter;
    collector.removeNextBlockOfMessages (buffer, 512);
    EXPECT_EQ (counter.getAllocations(), 0);
    EXPECT_EQ (counter.getDeallocations(), 0);
}
