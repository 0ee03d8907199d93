#pragma once

#include "VoiceDatabaseInfo.h"

#include <functional>

// An ordered list of voice database descriptors whose indexed access never
// fails: an index out of range gives an empty descriptor.
class VoiceDatabaseInfoArray
{
public:
    int size() const noexcept { return (int) items.size(); }
    // A copy of the entry, or an empty descriptor when index is out of range.
    VoiceDatabaseInfo get (int index) const;
    void add (const VoiceDatabaseInfo& info) { items.push_back (info); }
    // The entry itself, or null when index is out of range.
    VoiceDatabaseInfo* getEntry (int index) noexcept
    {
        return index >= 0 && index < size() ? &items[(size_t) index] : nullptr;
    }
    void clear() noexcept { items.clear(); }

    // The index of the first entry named exactly so (case-sensitive), or -1.
    int indexOfName (const juce::String& name) const;
    // A copy of the first entry named exactly so, or an empty descriptor.
    VoiceDatabaseInfo findByName (const juce::String& name) const;

private:
    std::vector<VoiceDatabaseInfo> items;
};

// The voice databases installed in the folder "database" of the application
// folder: one sub-folder per database, described by its "settings.xml" (or a
// legacy "settings.ini", which the scan converts into a settings.xml).
//
// The global list is filled once at start-up (scan) on the start-up thread,
// before any window exists, and only read afterwards, on the message thread;
// it has no lock. It lives until the process exits.
class VoiceDatabaseList : public VoiceDatabaseInfoArray
{
public:
    // Writes a converted descriptor to a file; a failure names the file and
    // the reason.
    using DescriptorWriter = std::function<juce::Result (const VoiceDatabaseInfo&, const juce::File&)>;

    // The application's list.
    static VoiceDatabaseList& getInstance();

    // Rebuilds the application's list from "database" in the application
    // folder (start-up step "Checking databases...").
    static void scan();

    // Rebuilds this list from the sub-folders of databaseFolder, in the
    // case-insensitive order of their paths. A folder is listed when its
    // settings.xml (or, without one, its settings.ini) gives a valid
    // descriptor; a descriptor read from settings.ini is converted with
    // convertLegacyDescriptor. Nothing is reported: a missing folder gives an
    // empty list, and invalid descriptors are left out.
    void scanFolder (const juce::File& databaseFolder, const DescriptorWriter& writer = writeDescriptor);

    // Writes info (read from the folder's settings.ini) to settings.xml in its
    // folder through writer, reads the file back and, only when it gives the
    // same descriptor, deletes settings.ini. Otherwise the ini file stays (the
    // database is converted at a later start) and a settings.xml that does
    // not read back is removed; the standard error stream says so (with the
    // writer's reason). True when converted.
    static bool convertLegacyDescriptor (const VoiceDatabaseInfo& info, const DescriptorWriter& writer = writeDescriptor);

    // The default writer: VoiceDatabaseInfo::writeToFile.
    static juce::Result writeDescriptor (const VoiceDatabaseInfo& info, const juce::File& file);
};
