/*
 * Gathers text printed to std::cout in one string per thread and passes it to the JUCE logger when
 * that thread flushes. overflow and xsputn append under the lock, and sync takes the calling
 * thread's string out and logs it.
 */
#include "app/CoutLogBuffer.h"

#include <juce_core/juce_core.h>

#include <iostream>

void CoutLogBuffer::redirectStandardOutput()
{
    std::cout.rdbuf (this);
    std::cout.clear();
}

CoutLogBuffer::int_type CoutLogBuffer::overflow (int_type character)
{
    // An end-of-file value carries no character to store; not_eof turns it into a result that
    // means success.
    if (traits_type::eq_int_type (character, traits_type::eof()))
        return traits_type::not_eof (character);

    const std::lock_guard<std::mutex> guard (lock);
    pending[std::this_thread::get_id()].push_back (traits_type::to_char_type (character));
    return character;
}

std::streamsize CoutLogBuffer::xsputn (const char_type* text, std::streamsize count)
{
    const std::lock_guard<std::mutex> guard (lock);
    pending[std::this_thread::get_id()].append (text, (size_t) count);
    return count;
}

int CoutLogBuffer::sync()
{
    std::string entry;
    {
        // The lock is held only while the text is taken out. Logging happens after its release, so
        // a logger that itself prints to std::cout does not block on it.
        const std::lock_guard<std::mutex> guard (lock);
        if (const auto own = pending.find (std::this_thread::get_id()); own != pending.end())
        {
            entry.swap (own->second);
            pending.erase (own);
        }
    }

    // Text made up only of line breaks ends up empty and is not logged.
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r'))
        entry.pop_back();

    if (!entry.empty())
        juce::Logger::writeToLog (juce::String::fromUTF8 (entry.data(), (int) entry.size()));
    return 0;
}

CoutLogBuffer& dbgStreamForCout()
{
    // Never destroyed: std::cout may still be flushed into it while the process exits.
    static auto* buffer = new CoutLogBuffer();
    return *buffer;
}
