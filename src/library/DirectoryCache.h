#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

/** The song pattern: ".song" extensions, case-sensitive. */
const std::regex& songFilePattern();

/** True when the file's extension (".song", point included; empty without one) matches the
    pattern whole.
*/
bool extensionMatches (const std::regex& pattern, const juce::String& extension);

/** The character in lower case as the browser's searches compare names: letters beyond ASCII
    ("É", "Ж") too.
*/
juce::juce_wchar toSearchLowerCase (juce::juce_wchar character);

/** A flat, recursive listing of a root folder: every sub-folder and every file whose extension
    matches the filter, in depth-first scan order (a folder comes first and its contents follow it
    directly, so the entries under a folder are one contiguous run), each with a lower-case name
    to search by.

    Hidden entries (names starting with ".") are skipped. Symbolic links are followed, but a folder
    already scanned (by device and inode) is not entered again, so a link back up the tree ends the
    walk there instead of looping.

    Not thread-safe: one thread fills it (a scan job) while nobody else reads it.
*/
class DirectoryCache
{
public:
    struct Entry
    {
        std::string searchName; ///< folder name, or file name without extension, lower-cased
        bool isDirectory = false;
        juce::File file;
    };

    /** Entry positions [first, second). */
    using Range = std::pair<size_t, size_t>;

    /** A walk over the root that can be driven in slices. */
    class Scan
    {
    public:
        ~Scan();

    private:
        friend class DirectoryCache;
        Scan() = default;
        struct Level;
        std::vector<std::unique_ptr<Level>> levels;
        std::set<std::pair<unsigned long long, unsigned long long>> visited;
        std::vector<std::pair<std::string, bool>> extensionVerdicts;
    };

    DirectoryCache (const juce::File& rootFolder, const std::regex& fileFilter);

    /** Makes the folder the root when it differs (or with rescanNow); with rescanNow scans it at once. */
    void setDirectory (const juce::File& folder, bool rescanNow);

    /** Clears the entries and scans the whole root on this thread. */
    void PrepareToProcess();

    /** Clears the entries and starts a walk over the root for scanDirectory() to drive. */
    std::unique_ptr<Scan> refresh();

    /** Adds up to maxItems further items (-1: no limit); true when the walk is over. */
    bool scanDirectory (Scan& scan, int maxItems);

    /** The entries below a folder, searched from `start`: all entries for the root; otherwise the
        run that follows the folder's own entry, as far as the entries lie inside that folder (a
        whole path component: "Rock" does not hold "Rock Classics"); empty when it is not cached.
    */
    Range getDirectoryRange (const juce::File& folder, size_t start) const;

    /** The files of the entries in the range whose search name contains the text, lower-cased
        (every entry when the text is empty), in entry order.
    */
    std::vector<juce::File> search (const juce::String& text, Range range) const;

    const std::vector<Entry>& getEntries() const noexcept { return entries; }
    const juce::File& getRoot() const noexcept { return root; }

private:
    bool admits (Scan& scan, const char* name, size_t length);
    void addEntry (std::string searchName, bool isDirectory, const std::string& fullPath);

    juce::File root;
    std::regex filter;
    std::vector<Entry> entries;

    // Every search name, each followed by a line end, in entry order, and where each begins (one
    // more position for the end): a search scans this one buffer instead of every entry.
    std::string names;
    std::vector<size_t> nameStarts { 0 };

    JUCE_DECLARE_NON_COPYABLE (DirectoryCache)
};
