#include "FileReplacement.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    constexpr const char* temporaryMark = "-lirenta-";
    constexpr const char* temporaryExtension = ".tmp";
    constexpr int temporaryDigits = 8;

    juce::String systemReason (int error)
    {
        return juce::String (std::strerror (error));
    }

    juce::Result failure (const juce::File& file, const juce::String& reason)
    {
        return juce::Result::fail (TRANS ("Could not write FILE:").replace ("FILE", file.getFullPathName()) + " " + reason);
    }

    // Eight hexadecimal digits that differ between processes, threads and
    // calls (a name already taken is skipped by the exclusive create).
    juce::String temporaryDigitsNow()
    {
        static std::atomic<juce::uint32> counter { 0 };
        const auto ticks = (juce::uint64) std::chrono::steady_clock::now().time_since_epoch().count();
        juce::uint64 x = ticks ^ ((juce::uint64) ::getpid() << 32) ^ (juce::uint64) counter.fetch_add (1) * 0x9e3779b97f4a7c15ull;
        x ^= x >> 29;
        x *= 0xbf58476d1ce4e5b9ull;
        x ^= x >> 32;
        return juce::String::toHexString ((juce::uint32) x).paddedLeft ('0', temporaryDigits);
    }

    // Temporary files of an earlier way of saving: "." + the target's name
    // without extension + "_temp" + hexadecimal digits + its extension.
    // They carry no lock, so their age tells that no writer has them.
    bool isEarlierTemporaryNameOf (const juce::String& name, const juce::File& target)
    {
        const auto prefix = "." + target.getFileNameWithoutExtension() + "_temp";
        const auto extension = target.getFileExtension();

        if (! name.startsWith (prefix) || ! name.endsWith (extension)
            || name.length() <= prefix.length() + extension.length())
            return false;

        return name.substring (prefix.length(), name.length() - extension.length()).containsOnly ("0123456789abcdef");
    }

    constexpr juce::int64 earlierTemporaryAgeMs = 60 * 60 * 1000;

    // Removes the file at path when no writer holds its lock and it is still
    // the file that was opened (a regular file, not a link).
    void removeIfUnlocked (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);

        if (fd < 0)
            return;

        struct stat opened, named;

        if (::flock (fd, LOCK_EX | LOCK_NB) == 0 && ::fstat (fd, &opened) == 0
            && ::lstat (path.toRawUTF8(), &named) == 0 && S_ISREG (opened.st_mode)
            && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            ::unlink (path.toRawUTF8());

        ::close (fd);
    }

    // Hands everything on to another stream, which stays with its owner.
    class ForwardingStream : public juce::OutputStream
    {
    public:
        explicit ForwardingStream (juce::OutputStream& s) : to (s) {}

        void flush() override                              { to.flush(); }
        bool setPosition (juce::int64 p) override          { return to.setPosition (p); }
        juce::int64 getPosition() override                 { return to.getPosition(); }
        bool write (const void* data, size_t n) override   { return to.write (data, n); }

    private:
        juce::OutputStream& to;
    };
}

//==============================================================================
// A buffered stream on the temporary file's descriptor. Every write to the
// system is checked and repeated until it went through whole: a disk that
// takes only a part of it reports why on the repetition. The first error
// stays, and every later write fails.
class FileReplacement::Stream : public juce::OutputStream
{
public:
    explicit Stream (int f) : fd (f), buffer (1 << 16) {}

    bool write (const void* data, size_t n) override
    {
        if (error != 0)
            return false;

        if (used + n > buffer.size())
        {
            if (! push())
                return false;

            if (n >= buffer.size())
            {
                if (! writeAt (static_cast<const char*> (data), n, position))
                    return false;

                position += (juce::int64) n;
                bufferStart = position;
                extent = juce::jmax (extent, position);
                return true;
            }
        }

        std::memcpy (buffer.data() + used, data, n);
        used += n;
        position += (juce::int64) n;
        extent = juce::jmax (extent, position);
        return true;
    }

    void flush() override { push(); }

    bool setPosition (juce::int64 p) override
    {
        if (p < 0 || ! push())
            return false;

        position = bufferStart = p;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    // Writes out the buffer; false once anything has failed.
    bool push()
    {
        if (error != 0)
            return false;

        if (used > 0)
        {
            const bool ok = writeAt (buffer.data(), used, bufferStart);
            used = 0;
            bufferStart = position;
            return ok;
        }

        return true;
    }

    // The first errno met, 0 while all went well; read by other threads
    // through FileReplacement::hasFailed.
    std::atomic<int> error { 0 };
    juce::int64 extent = 0;   // one past the furthest byte written

private:
    bool writeAt (const char* p, size_t n, juce::int64 offset)
    {
        while (n > 0)
        {
            const auto r = ::pwrite (fd, p, n, (off_t) offset);

            if (r < 0)
            {
                if (errno == EINTR)
                    continue;

                error = errno;
                return false;
            }

            if (r == 0)
            {
                error = ENOSPC;
                return false;
            }

            p += r;
            n -= (size_t) r;
            offset += r;
        }

        return true;
    }

    const int fd;
    std::vector<char> buffer;
    size_t used = 0;
    juce::int64 position = 0, bufferStart = 0;
};

//==============================================================================
FileReplacement::FileReplacement (const juce::File& t) : target (t)
{
    refusal = checkTarget (target);

    if (refusal.failed())
        return;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary = target.getSiblingFile ("." + target.getFileName() + temporaryMark + temporaryDigitsNow()
                                           + temporaryExtension);
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;

            refusal = failure (target, systemReason (errno));
            return;
        }

        // Locked for as long as it is open. Another writer's clean-up may
        // have taken the file away between its creation and the lock: then
        // it has no name any more, and another one is made.
        struct stat s;

        if (::flock (fd, LOCK_EX) == 0 && ::fstat (fd, &s) == 0 && s.st_nlink > 0)
        {
            stream = std::make_unique<Stream> (fd);
            return;
        }

        ::close (fd);
        fd = -1;
    }

    refusal = failure (target, TRANS ("no temporary file could be made beside it"));
}

FileReplacement::~FileReplacement()
{
    closeAndRemove();
}

bool FileReplacement::hasFailed() const noexcept
{
    return refusal.failed() || (stream != nullptr && stream->error.load() != 0);
}

juce::OutputStream* FileReplacement::getStream() noexcept
{
    return finished ? nullptr : stream.get();
}

std::unique_ptr<juce::OutputStream> FileReplacement::createForwardingStream()
{
    if (auto* s = getStream())
        return std::make_unique<ForwardingStream> (*s);

    return {};
}

void FileReplacement::closeAndRemove()
{
    if (fd < 0)
        return;

    // Still locked by this writer: no clean-up can have taken it.
    ::unlink (temporary.getFullPathName().toRawUTF8());
    ::close (fd);
    fd = -1;
    stream.reset();
}

juce::Result FileReplacement::abandon (const juce::String& reason)
{
    auto result = refusal;

    if (result.wasOk())
        result = failure (target, finished ? TRANS ("it was finished already")
                                 : stream->error != 0 ? systemReason (stream->error) : reason);

    finished = true;
    closeAndRemove();
    return result;
}

juce::Result FileReplacement::commit()
{
    return commitAs (target);
}

juce::Result FileReplacement::commitAs (const juce::File& destination)
{
    if (finished)
        return failure (destination, TRANS ("it was finished already"));

    finished = true;

    if (refusal.failed())
        return refusal;

    auto outcome = [&]() -> juce::Result
    {
        if (auto check = checkTarget (destination); check.failed())
            return check;

        stream->push();

        if (stream->error != 0)
            return failure (destination, systemReason (stream->error));

        if (::fsync (fd) != 0)
            return failure (destination, systemReason (errno));

        // What the disk holds, not what the stream believes it wrote.
        struct stat s;

        if (::fstat (fd, &s) != 0)
            return failure (destination, systemReason (errno));

        if ((juce::int64) s.st_size != stream->extent)
            return failure (destination, TRANS ("the disk took only N of M bytes")
                                          .replace ("N", juce::String ((juce::int64) s.st_size))
                                          .replace ("M", juce::String (stream->extent)));

        // The new file keeps the permissions of the one it replaces.
        struct stat previous;

        if (::stat (destination.getFullPathName().toRawUTF8(), &previous) == 0 && S_ISREG (previous.st_mode))
            ::fchmod (fd, previous.st_mode & 07777);

        if (::rename (temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
            return failure (destination, systemReason (errno));

        return juce::Result::ok();
    }();

    if (outcome.failed())
    {
        closeAndRemove();
        return outcome;
    }

    ::close (fd);
    fd = -1;
    stream.reset();

    removeAbandoned (destination.getParentDirectory(), &destination);
    return juce::Result::ok();
}

bool FileReplacement::isTemporaryFileName (const juce::String& name)
{
    const int markLength = (int) std::strlen (temporaryMark);
    const int extensionLength = (int) std::strlen (temporaryExtension);
    const int tail = markLength + temporaryDigits + extensionLength;
    const int n = name.length();

    return n > tail + 1 && name.startsWithChar ('.') && name.endsWith (temporaryExtension)
           && name.substring (n - tail, n - tail + markLength) == temporaryMark
           && name.substring (n - extensionLength - temporaryDigits, n - extensionLength)
                  .containsOnly ("0123456789abcdef");
}

void FileReplacement::removeAbandonedTemporaryFiles (const juce::File& folder)
{
    removeAbandoned (folder, nullptr);
}

void FileReplacement::removeAbandoned (const juce::File& folder, const juce::File* written)
{
    const auto now = juce::Time::getCurrentTime();

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();

        // Those of the earlier way of saving, of the file just written
        // only, once they are old.
        if (isTemporaryFileName (name)
            || (written != nullptr && isEarlierTemporaryNameOf (name, *written)
                && (now - entry.getModificationTime()).inMilliseconds() > earlierTemporaryAgeMs))
            removeIfUnlocked (entry.getFile());
    }
}

juce::Result FileReplacement::checkTarget (const juce::File& file)
{
    if (file == juce::File() || file.getFullPathName().isEmpty())
        return juce::Result::fail (TRANS ("No file name was given."));

    struct stat s;

    if (::stat (file.getFullPathName().toRawUTF8(), &s) != 0)
        return juce::Result::ok();

    if (S_ISDIR (s.st_mode))
        return failure (file, TRANS ("a folder of that name is in the way"));

    // The read-only mark: no write permission for anyone. (Write access is
    // not asked of the system: it grants it to an administrator.)
    if (S_ISREG (s.st_mode) && (s.st_mode & 0222) == 0)
        return failure (file, TRANS ("the file is marked read-only"));

    return juce::Result::ok();
}

//==============================================================================
juce::Result replaceFileWith (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    FileReplacement replacement (target);

    if (auto* out = replacement.getStream(); out != nullptr && ! write (*out))
        return replacement.abandon (TRANS ("its content could not be made"));

    return replacement.commit();
}
