#pragma once

// A small disk that fills up, for the writers' full-disk tests: a tmpfs
// mounted on a folder, on which files are written and which is then filled
// up to a chosen number of free bytes, so that every write beyond fails with
// ENOSPC as on a real full disk (a read-only file or folder would not stop
// the super-user, and a file size limit gives another error).
//
// Mounting needs the right to mount (the tests run as root, on developers'
// machines and in CI alike); where it is refused, whyNot says so and the
// tests skip. The mount goes with the object (detached, so that a file
// still open cannot keep it).

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace lirenta::test
{
struct FullDisk
{
    static constexpr juce::int64 blockSize = 4096;   // the tmpfs's page

    juce::File folder;
    bool mounted = false;
    juce::String whyNot;

    explicit FullDisk (const juce::File& f, juce::int64 sizeBytes = 256 * 1024) : folder (f)
    {
        folder.createDirectory();
        const auto options = "size=" + juce::String (sizeBytes) + ",mode=0755";

        if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) != 0)
        {
            whyNot = "mounting a tmpfs on " + folder.getFullPathName() + " is not permitted here ("
                     + juce::String (std::strerror (errno)) + "): the full-disk cases are skipped";
            return;
        }

        mounted = true;
    }

    ~FullDisk()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    bool write (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        return file (name).replaceWithData (bytes.getData(), bytes.getSize());
    }

    bool write (const juce::String& name, const juce::String& text) const
    {
        return file (name).replaceWithText (text);
    }

    juce::int64 freeBytes() const
    {
        struct statvfs s {};
        return ::statvfs (folder.getFullPathName().toRawUTF8(), &s) == 0 ? (juce::int64) s.f_bavail * (juce::int64) s.f_frsize
                                                                           : -1;
    }

    // Writes the file "filler" until only bytesLeft (rounded down to whole
    // blocks) stay free; true when the disk then has that much free.
    bool fillLeaving (juce::int64 bytesLeft) const
    {
        const int fd = ::open (file ("filler").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0644);

        if (fd < 0)
            return false;

        const std::vector<char> block ((size_t) blockSize, 'x');

        while (freeBytes() - blockSize >= bytesLeft)
            if (::write (fd, block.data(), block.size()) != (ssize_t) block.size())
                break;

        ::close (fd);
        return freeBytes() == bytesLeft / blockSize * blockSize;
    }

    // Name and content of every file on it, the filler's size for its content.
    juce::StringArray contents() const
    {
        juce::StringArray result;

        for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            result.add (f.getFileName() + "="
                        + (f.getFileName() == "filler" ? juce::String (f.getSize()) : f.loadFileAsString()));

        result.sort (false);
        return result;
    }

    // The names of the files on it, hidden ones included.
    juce::StringArray names() const
    {
        juce::StringArray result;

        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                              juce::File::FollowSymlinks::no))
            result.add (f.getFileName());

        result.sort (false);
        return result;
    }
};
} // namespace lirenta::test
