/*
 * Walks a folder tree with the POSIX directory calls and keeps what it finds as a flat list
 * searchable by lower-case name. refresh() empties the list and opens the root; scanDirectory()
 * then drives the returned walk, in slices or to its end. Accepted items go through addEntry(),
 * which keeps entries, names and nameStarts in step, so that search() can turn a match in the
 * joined names back into an entry. getDirectoryRange() depends on the depth-first order of the
 * walk. Names and search text get the same lower-casing, so they compare byte by byte.
 */
#include "library/DirectoryCache.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <cstring>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <locale.h>
#include <wctype.h>

const std::regex& songFilePattern()
{
    static const std::regex pattern ("\\.(?:song)", std::regex::ECMAScript);
    return pattern;
}

bool extensionMatches (const std::regex& pattern, const juce::String& extension)
{
    // regex_match needs the pattern to cover the whole extension: with the song pattern ".song"
    // passes, while ".songs" and an empty extension do not.
    return std::regex_match (extension.toStdString(), pattern);
}

namespace DirectoryCacheDetail
{
/** The UTF-8 locale's character table, or null where the system has none. */
locale_t utf8Locale()
{
    // Created on the first call and kept for the life of the program, so callers must not free it.
    static const locale_t locale = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) nullptr);
    return locale;
}

/** The length of a valid UTF-8 sequence of two to four bytes at text, with its code point; 0 when
    the bytes there are no such sequence (a name in another encoding).
*/
size_t decodeUtf8 (const unsigned char* text, size_t available, wint_t& codePoint)
{
    const auto lead = text[0];
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, and leads above 0xF4 would pass
    // 0x10FFFF, so both count as no sequence.
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || length > available)
        return 0;

    // Keeps the payload bits of the lead byte: five, four or three for lengths 2, 3 and 4. For "É"
    // (C3 89) that gives 3, and the loop then makes (3 << 6) | 9 = 0xC9.
    wint_t value = lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i)
    {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (text[i] & 0x3F);
    }

    // Two-byte forms need no overlong test because the lead check has already ruled them out.
    // Surrogate halves are refused as well, as they are not characters in UTF-8.
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;

    codePoint = value;
    return length;
}

void appendUtf8 (std::string& text, wint_t codePoint)
{
    char bytes[8] = {};
    juce::CharPointer_UTF8 writer (bytes);
    // write() moves the writer past what it wrote, so the text is taken from the start of bytes
    // and its length is worked out separately.
    writer.write ((juce::juce_wchar) codePoint);
    text.append (bytes, juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) codePoint));
}

} // namespace DirectoryCacheDetail

juce::juce_wchar toSearchLowerCase (juce::juce_wchar character)
{
    if (character < 0x80)
        return (juce::juce_wchar) std::tolower ((int) character);

    const auto locale = DirectoryCacheDetail::utf8Locale();
    return locale != nullptr ? (juce::juce_wchar) towlower_l ((wint_t) character, locale)
                             : juce::CharacterFunctions::toLowerCase (character);
}

namespace DirectoryCacheDetail
{
/** Lower case for searching: ASCII byte by byte, and the letters beyond it ("É", "Ж") through the
    UTF-8 locale, so that "édith" finds "Édith Piaf". Bytes that are not UTF-8 stay as they are.
*/
std::string lowerCased (const char* text, size_t length)
{
    std::string result;
    result.reserve (length);
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    const auto locale = utf8Locale();

    for (size_t i = 0; i < length;)
    {
        wint_t codePoint = 0;
        // ASCII, malformed bytes and a missing locale all give 0 here and take the single-byte
        // path, so decoding tries again at the very next byte.
        const auto sequence = bytes[i] >= 0x80 && locale != nullptr ? decodeUtf8 (bytes + i, length - i, codePoint) : 0;
        if (sequence == 0)
        {
            result += (char) std::tolower (bytes[i]);
            ++i;
            continue;
        }

        const auto lower = towlower_l (codePoint, locale);
        // The original bytes are copied when nothing changes, and also when the lower case would
        // be ASCII: the Kelvin sign U+212A does not become a plain "k".
        if (lower == codePoint || lower < 0x80 || lower > 0x10FFFF)
            result.append (text + i, sequence);
        else
            appendUtf8 (result, lower);
        i += sequence;
    }
    return result;
}

/** The extension as juce::File gives it: from the last point of the name, point included. */
size_t extensionStart (const char* name, size_t length)
{
    // Searches backwards, so "a.b.song" gives 3. Without a point the result is length, which makes
    // the extension empty and leaves the whole name as the stem.
    for (size_t i = length; i > 0; --i)
        if (name[i - 1] == '.')
            return i - 1;
    return length;
}
} // namespace DirectoryCacheDetail

// One open folder of the walk. It owns its stream, so dropping a level, or the whole scan half
// way, closes the folder.
struct DirectoryCache::Scan::Level
{
    ~Level()
    {
        if (dir != nullptr)
            closedir (dir);
    }

    DIR* dir = nullptr;
    std::string path; // with a trailing separator
};

// Defined here because destroying the levels needs the complete Level type, which the header only
// declares.
DirectoryCache::Scan::~Scan() = default;

DirectoryCache::DirectoryCache (const juce::File& rootFolder, const std::regex& fileFilter)
    : root (rootFolder)
    , filter (fileFilter)
{
}

void DirectoryCache::setDirectory (const juce::File& folder, bool rescanNow)
{
    // Without rescanNow only the root changes; the entries stay those of the previous scan until
    // refresh() runs.
    if (folder != root || rescanNow)
        root = folder;

    if (rescanNow)
        PrepareToProcess();
}

void DirectoryCache::PrepareToProcess()
{
    try
    {
        auto scan = refresh();
        scanDirectory (*scan, -1);
    }
    catch (...)
    {
        std::cout << "Exception in DirectoryCache::PrepareToProcess()" << std::endl;
        // Drops a partial listing. The three members are reset together because nameStarts must
        // always hold one position more than there are entries.
        entries.clear();
        names.clear();
        nameStarts.assign (1, 0);
    }
}

namespace DirectoryCacheDetail
{
/** Opens a folder unless it was entered before (a link cycle or a second link to it). */
DIR* openUnvisited (const std::string& path, std::set<std::pair<unsigned long long, unsigned long long>>& visited)
{
    // The folder is opened first and identified through its descriptor, so the key belongs to the
    // very folder that will be read, even if the path changes meanwhile.
    const int fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;

    struct stat info {};
    if (fstat (fd, &info) != 0)
    {
        ::close (fd);
        return nullptr;
    }

    const std::pair<unsigned long long, unsigned long long> key { (unsigned long long) info.st_dev,
                                                                  (unsigned long long) info.st_ino };
    if (!visited.insert (key).second)
    {
        ::close (fd);
        return nullptr;
    }

    // On success the stream takes over the descriptor and closedir() releases it; only on failure
    // is it still ours to close.
    auto* dir = fdopendir (fd);
    if (dir == nullptr)
        ::close (fd);
    return dir;
}
} // namespace DirectoryCacheDetail

void DirectoryCache::addEntry (std::string searchName, bool isDirectory, const std::string& fullPath)
{
    // The name must be joined to the buffer before it is moved into the entry. After "abba" and
    // "rock", names is "abba\nrock\n" and nameStarts is 0, 5, 10.
    names += searchName;
    names += '\n';
    nameStarts.push_back (names.size());
    entries.push_back ({ std::move (searchName), isDirectory,
                         juce::File (juce::String::fromUTF8 (fullPath.c_str(), (int) fullPath.size())) });
}

std::unique_ptr<DirectoryCache::Scan> DirectoryCache::refresh()
{
    entries.clear();
    names.clear();
    nameStarts.assign (1, 0);

    std::unique_ptr<Scan> scan (new Scan());
    auto path = root.getFullPathName().toStdString();
    // An empty or unopenable root gives a scan without levels, which scanDirectory() reports as
    // finished at once. The root itself gets no entry, but it is marked as visited.
    if (path.empty())
        return scan;

    if (auto* dir = DirectoryCacheDetail::openUnvisited (path, scan->visited))
    {
        auto level = std::make_unique<Scan::Level>();
        level->dir = dir;
        level->path = path.back() == '/' ? path : path + "/";
        scan->levels.push_back (std::move (level));
    }
    return scan;
}

bool DirectoryCache::admits (Scan& scan, const char* name, size_t length)
{
    const auto start = DirectoryCacheDetail::extensionStart (name, length);
    std::string extension (name + start, length - start);

    // A tree holds few extensions: each is tried against the pattern once per scan.
    for (const auto& [known, verdict] : scan.extensionVerdicts)
        if (known == extension)
            return verdict;

    const bool verdict = std::regex_match (extension, filter);
    scan.extensionVerdicts.emplace_back (std::move (extension), verdict);
    return verdict;
}

// The open levels form a stack inside the scan, so a later call resumes where this one stopped.
// Items the filter turns down count towards maxItems too, hidden ones do not. When the limit falls
// on the last item the result is still false, and the next call returns true.
bool DirectoryCache::scanDirectory (Scan& scan, int maxItems)
{
    int remaining = maxItems;

    while (!scan.levels.empty())
    {
        if (remaining == 0)
            return false;

        auto& level = *scan.levels.back();
        errno = 0;
        auto* item = readdir (level.dir);
        if (item == nullptr)
        {
            // Closes this folder and leaves the parent on top, whose stream continues after the
            // sub-folder. The level reference is dangling from here on.
            scan.levels.pop_back();
            continue;
        }

        const char* name = item->d_name;
        if (name[0] == '.')
            continue; // hidden, "." and ".."

        if (remaining > 0)
            --remaining;

        // Caught per item, so a failure costs that item and the walk goes on.
        try
        {
            const size_t length = std::strlen (name);
            auto fullPath = level.path;
            fullPath.append (name, length);

            bool isDirectory = item->d_type == DT_DIR;
            bool isFile = item->d_type == DT_REG;
            // Some file systems do not report a type, and a link says nothing about its target;
            // stat() follows the link and settles both.
            if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN)
            {
                struct stat info {};
                if (::stat (fullPath.c_str(), &info) != 0)
                    continue; // a dangling link
                isDirectory = S_ISDIR (info.st_mode);
                isFile = S_ISREG (info.st_mode);
            }

            if (isDirectory)
            {
                // Opened before the entry is added, so a folder that cannot be entered is not
                // listed at all.
                auto* dir = DirectoryCacheDetail::openUnvisited (fullPath, scan.visited);
                if (dir == nullptr)
                    continue; // unreadable, or already scanned through another path

                addEntry (DirectoryCacheDetail::lowerCased (name, length), true, fullPath);

                auto child = std::make_unique<Scan::Level>();
                child->dir = dir;
                child->path = std::move (fullPath);
                child->path.push_back ('/');
                // The child is now on top and is read next, which puts its contents directly
                // behind its own entry.
                scan.levels.push_back (std::move (child));
            }
            else if (isFile && admits (scan, name, length))
            {
                addEntry (DirectoryCacheDetail::lowerCased (name, DirectoryCacheDetail::extensionStart (name, length)),
                          false, fullPath);
            }
        }
        catch (...)
        {
            std::cout << "DirectoryCache: Error caught in directory iteration" << std::endl;
        }
    }

    return true;
}

DirectoryCache::Range DirectoryCache::getDirectoryRange (const juce::File& folder, size_t start) const
{
    if (folder == root)
        return { 0, entries.size() };

    // The search only runs forward: a folder whose entry lies before start is not found and gives
    // an empty range.
    auto i = std::min (start, entries.size());
    while (i < entries.size() && !(entries[i].isDirectory && entries[i].file == folder))
        ++i;

    if (i == entries.size())
        return { entries.size(), entries.size() };

    const auto prefix = folder.getFullPathName() + "/";
    const auto first = i + 1;
    // With entries rock, rock/a, rock/b and jazz, the folder rock yields { 1, 3 }: the run ends at
    // the first path outside it.
    auto last = first;
    while (last < entries.size() && entries[last].file.getFullPathName().startsWith (prefix))
        ++last;

    return { first, last };
}

std::vector<juce::File> DirectoryCache::search (const juce::String& text, Range range) const
{
    const auto needle = DirectoryCacheDetail::lowerCased (text.toRawUTF8(), text.getNumBytesAsUTF8());

    std::vector<juce::File> found;
    // Clamped so that a range taken from a longer, earlier listing cannot reach past the entries.
    const auto last = std::min (range.second, entries.size());
    const auto first = std::min (range.first, last);

    if (needle.empty())
    {
        for (auto i = first; i < last; ++i)
            found.push_back (entries[i].file);
        return found;
    }

    // A name never holds a line end, so no match spans two names.
    if (needle.find ('\n') != std::string::npos)
        return found;

    const char* const base = names.data();
    size_t position = nameStarts[first];
    const size_t end = nameStarts[last];
    auto entry = first;
    while (position < end)
    {
        const auto* hit = static_cast<const char*> (memmem (base + position, end - position, needle.data(), needle.size()));
        if (hit == nullptr)
            break;

        const auto offset = (size_t) (hit - base);
        // The last start not above the offset marks the entry that was hit: with starts 0, 5, 10,
        // offset 6 gives entry 1. Hits only move forward, so the lookup begins at the current
        // entry.
        entry = (size_t) (std::upper_bound (nameStarts.begin() + (std::ptrdiff_t) entry, nameStarts.begin() + (std::ptrdiff_t) last + 1, offset)
                          - nameStarts.begin())
                - 1;
        found.push_back (entries[entry].file);
        // Continues at the next name, so an entry that contains the text several times is returned
        // once.
        position = nameStarts[entry + 1];
        ++entry;
    }
    return found;
}
