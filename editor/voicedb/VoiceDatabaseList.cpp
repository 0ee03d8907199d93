/*
 * Keeps the installed voice databases as a list of descriptors, one per valid sub-folder of a
 * database folder. scanFolder empties the list, visits the sub-folders in sorted path order, reads
 * settings.xml or else settings.ini, and appends each valid descriptor. Each descriptor that came
 * from settings.ini is then handed to convertLegacyDescriptor, which writes it through the given
 * writer and compares a re-read of the file before deleting the ini. The application's list is a
 * function-local static reached through getInstance and filled by scan.
 */
#include "VoiceDatabaseList.h"

#include "ui/ApplicationFolder.h"

#include <algorithm>
#include <iostream>

VoiceDatabaseInfo VoiceDatabaseInfoArray::get (int index) const
{
    // An out-of-range index gives a default-constructed descriptor, the editor's "no voice
    // database".
    if (index < 0 || index >= size())
        return {};

    return items[(size_t) index];
}

int VoiceDatabaseInfoArray::indexOfName (const juce::String& name) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].name == name)
            return (int) i;

    return -1;
}

VoiceDatabaseInfo VoiceDatabaseInfoArray::findByName (const juce::String& name) const
{
    // The -1 of an unknown name fails get's range check, so it needs no branch of its own.
    return get (indexOfName (name));
}

//==============================================================================
VoiceDatabaseList& VoiceDatabaseList::getInstance()
{
    static VoiceDatabaseList list;
    return list;
}

void VoiceDatabaseList::scan()
{
    getInstance().scanFolder (getApplicationFolder().getChildFile ("database"));
}

juce::Result VoiceDatabaseList::writeDescriptor (const VoiceDatabaseInfo& info, const juce::File& file)
{
    return info.writeToFile (file);
}

void VoiceDatabaseList::scanFolder (const juce::File& databaseFolder, const DescriptorWriter& writer)
{
    // Emptied first, so a second scan replaces the entries instead of appending duplicates.
    clear();

    auto folders = databaseFolder.findChildFiles (juce::File::findDirectories, false, "*");

    std::sort (folders.begin(), folders.end(), [] (const juce::File& a, const juce::File& b)
    {
        const int c = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        // Paths equal apart from case are ordered case-sensitively, so the order is fixed:
        // "/db/alto" comes before "/db/Bass", and "/db/Alto" before "/db/alto".
        return c != 0 ? c < 0 : a.getFullPathName() < b.getFullPathName();
    });

    for (const auto& folder : folders)
    {
        const auto xmlFile = folder.getChildFile ("settings.xml");
        const auto iniFile = folder.getChildFile ("settings.ini");
        VoiceDatabaseInfo info;

        if (xmlFile.exists())
            info = VoiceDatabaseInfo (xmlFile);
        else if (iniFile.exists())
            info.loadFromIni (iniFile);

        if (! info.valid)
            continue;

        add (info);

        // Checked again rather than remembered from the read above; conversion runs after add, so
        // a database whose conversion fails is still listed.
        if (! xmlFile.exists())
            convertLegacyDescriptor (info, writer);
    }
}

bool VoiceDatabaseList::convertLegacyDescriptor (const VoiceDatabaseInfo& info, const DescriptorWriter& writer)
{
    const auto xmlFile = info.folder.getChildFile ("settings.xml");
    const auto iniFile = info.folder.getChildFile ("settings.ini");

    auto written = writer (info, xmlFile);

    if (written.wasOk())
    {
        const auto expected = info.createXml();

        // The file is parsed back through the same constructor the scan uses; attribute order must
        // match too, since isEquivalentTo is called with ignoreOrderOfAttributes false.
        if (VoiceDatabaseInfo (xmlFile).createXml()->isEquivalentTo (expected.get(), false))
        {
            if (iniFile.deleteFile())
                return true;

            // Still counts as converted: the next scan finds settings.xml first and ignores the
            // leftover ini.
            std::cerr << "Lirenta: " << iniFile.getFullPathName() << " was converted to settings.xml but could not be removed\n";
            return true;
        }

        // Removed so the next scan falls back to the intact settings.ini instead of listing a
        // descriptor that does not match it.
        xmlFile.deleteFile();
        written = juce::Result::fail ("settings.xml did not read back as the same descriptor");
    }

    std::cerr << "Lirenta: could not convert " << iniFile.getFullPathName() << " to settings.xml ("
              << written.getErrorMessage() << "); it is kept and converted at a later start\n";
    return false;
}
