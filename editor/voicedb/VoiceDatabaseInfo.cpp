/*
 * Reads a voice database's descriptor, from either an XML settings file or an INI file, into
 * names, sub-libraries with pitch ranges, and defaults, then sets valid. It also writes the XML
 * form back through a file replacement and picks a sub-library for a pitch. Both readers go
 * through readDescriptorText, which caps the size, and the XML text is checked before the
 * framework's parser sees it.
 */
#include "VoiceDatabaseInfo.h"

#include "model/FileReplacement.h"
#include "model/ScoreImport.h"

namespace
{
    // A descriptor needs three levels (Database, SubLibrary, VALUE).
    constexpr int maxDescriptorNesting = 16;

    // The whole text of a descriptor file, or nothing (with ok false) when the
    // file cannot be read or is larger than any descriptor.
    juce::String readDescriptorText (const juce::File& file, bool& ok)
    {
        ok = false;
        // getSize gives 0 for a missing file, so existence is checked separately.
        const auto size = file.getSize();

        if (! file.existsAsFile() || size > VoiceDatabaseInfo::maxDescriptorBytes)
            return {};

        juce::MemoryBlock bytes;

        // The size is checked again after loading, because the file may have grown between the two
        // calls.
        if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > VoiceDatabaseInfo::maxDescriptorBytes)
            return {};

        ok = true;
        return textFromFileBytes (bytes.getData(), bytes.getSize());
    }

    SubLibraryInfo readSubLibrary (const juce::PropertySet& p)
    {
        SubLibraryInfo s;
        s.name = p.getValue ("name");
        // Any nonzero number marks the default.
        s.isDefault = parseDecimalInt (p.getValue ("isDefault")) != 0;

        const bool hasLow = p.containsKey ("pitchRangeLow");
        const bool hasHigh = p.containsKey ("pitchRangeHigh");

        // The range is set only when either bound is given. A missing low is 0, a missing high is
        // 256, and the high is raised to the low: low 60 with high 48 gives the empty range 60 to
        // 60, which subLibraryForPitch never matches.
        if (hasLow || hasHigh)
        {
            s.pitchRangeLow = hasLow ? parseDecimalInt (p.getValue ("pitchRangeLow")) : 0;
            const int high = hasHigh ? parseDecimalInt (p.getValue ("pitchRangeHigh")) : 256;
            s.pitchRangeHigh = juce::jmax (s.pitchRangeLow, high);
        }

        return s;
    }

    void readDefaults (const juce::PropertySet& p, DBDefaults& d)
    {
        if (p.containsKey ("lyric"))
            d.lyric = p.getValue ("lyric");

        // Only the keys that are present are changed; the rest keep the values d already had.
        for (int k = 0; k < DBDefaults::numFloats; ++k)
            if (p.containsKey (DBDefaults::floatKeys[k]))
                d.*DBDefaults::floatFields[k] = toFloatHeld (parseDecimalDouble (p.getValue (DBDefaults::floatKeys[k])));
    }
}

bool isEngineIdentifier (const juce::String& text)
{
    // Example: "en-US_2" passes, while an empty text, 65 characters, a space or a non-ASCII letter
    // fails.
    if (text.isEmpty() || text.length() > 64)
        return false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    }

    return true;
}

//==============================================================================
VoiceDatabaseInfo::VoiceDatabaseInfo (const juce::File& settingsXml)
{
    bool ok = false;
    const auto text = readDescriptorText (settingsXml, ok);

    // On failure, the object stays as it was default-constructed.
    if (ok)
        *this = fromXmlText (text, settingsXml.getParentDirectory());
}

VoiceDatabaseInfo VoiceDatabaseInfo::fromXmlText (const juce::String& text, const juce::File& folder)
{
    VoiceDatabaseInfo info;

    // The text is checked against a nesting limit before the parser sees it.
    if (! xmlSafeForParser (text, maxDescriptorNesting))
        return info;

    const auto root = juce::XmlDocument (text).getDocumentElement();

    if (root == nullptr)
        return info;

    info.name = root->getStringAttribute ("name");
    info.language = root->getStringAttribute ("language");
    info.phoneset = root->getStringAttribute ("phoneset");
    info.version = parseDecimalInt (root->getStringAttribute ("version"));

    // The root's tag name is not checked. Children are matched without regard to case, and a later
    // Defaults element overrides only the keys it contains.
    for (auto* child : root->getChildIterator())
    {
        const bool isSubLibrary = child->getTagName().equalsIgnoreCase ("SubLibrary");

        if (! isSubLibrary && ! child->getTagName().equalsIgnoreCase ("Defaults"))
            continue;

        juce::PropertySet values (false);
        values.restoreFromXml (*child);

        if (isSubLibrary)
            info.subLibraries.push_back (readSubLibrary (values));
        else
            readDefaults (values, info.defaults);
    }

    info.folder = folder;
    info.updateValid();
    return info;
}

void VoiceDatabaseInfo::loadFromIni (const juce::File& iniFile)
{
    bool ok = false;
    const auto text = readDescriptorText (iniFile, ok);

    if (ok)
        loadFromIniText (text, iniFile.getParentDirectory());
}

void VoiceDatabaseInfo::loadFromIniText (const juce::String& text, const juce::File& iniFolder)
{
    enum class Section { none, master, sublibraries };
    auto section = Section::none;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        // Section names are compared exactly, so lines under "[Master]" or any unknown section are
        // ignored until the next known section.
        if (line.startsWithChar ('[') && line.endsWithChar (']') && line.length() >= 2)
        {
            const auto sectionName = line.substring (1, line.length() - 1);
            section = sectionName == "master"       ? Section::master
                    : sectionName == "sublibraries" ? Section::sublibraries
                                                    : Section::none;
            continue;
        }

        // A line without "=" is all key, with an empty value.
        const int equals = line.indexOfChar ('=');
        const auto key = equals < 0 ? line : line.substring (0, equals);
        const auto value = equals < 0 ? juce::String() : line.substring (equals + 1);

        if (section == Section::master)
        {
            if (key == "name")          name = value;
            else if (key == "language") language = value;
            else if (key == "phoneset") phoneset = value;
        }
        else if (section == Section::sublibraries)
        {
            SubLibraryInfo s;
            s.name = key;

            // Example: "low=48-60" gives a range from 48 up to, but not including, 60. "x=48"
            // reads the high from an empty text and then raises it to 48.
            if (value == "default")
            {
                s.isDefault = true;
            }
            else
            {
                const int dash = value.indexOfChar ('-');
                s.pitchRangeLow = parseDecimalInt (dash < 0 ? value : value.substring (0, dash));
                const int high = parseDecimalInt (dash < 0 ? juce::String() : value.substring (dash + 1));
                s.pitchRangeHigh = juce::jmax (s.pitchRangeLow, high);
            }

            // Entries are appended to the sub-libraries already present.
            subLibraries.push_back (s);
        }
    }

    folder = iniFolder;
    updateValid();
}

void VoiceDatabaseInfo::updateValid()
{
    valid = name.isNotEmpty() && isEngineIdentifier (language) && isEngineIdentifier (phoneset);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> VoiceDatabaseInfo::createXml() const
{
    auto root = std::make_unique<juce::XmlElement> ("Database");
    root->setAttribute ("name", name);
    root->setAttribute ("language", language);
    root->setAttribute ("phoneset", phoneset);
    // The version is written with three digits, so 7 becomes "007".
    root->setAttribute ("version", juce::String::formatted ("%03d", version));

    for (const auto& s : subLibraries)
    {
        juce::PropertySet values (false);
        values.setValue ("name", s.name);
        values.setValue ("isDefault", s.isDefault ? "1" : "0");

        // An empty range is left out of the element.
        if (s.pitchRangeHigh > s.pitchRangeLow)
        {
            values.setValue ("pitchRangeLow", s.pitchRangeLow);
            values.setValue ("pitchRangeHigh", s.pitchRangeHigh);
        }

        root->addChildElement (values.createXml ("SubLibrary").release());
    }

    // A Defaults element is always written, and is empty when nothing is set.
    root->addChildElement (createDefaultsXml (defaults).release());
    return root;
}

juce::Result VoiceDatabaseInfo::writeToFile (const juce::File& file) const
{
    const auto xml = createXml();

    return replaceFileWith (file, [&xml] (juce::OutputStream& out)
    {
        xml->writeTo (out, juce::XmlElement::TextFormat());
        return true;
    });
}

juce::String VoiceDatabaseInfo::subLibraryForPitch (int pitch) const
{
    juce::String lastDefault;

    // Ranges are half-open, and the first containing range in list order wins; failing that, the
    // last default, else an empty name. Example: with A from 48 to 60 and default B, pitch 59
    // gives A and pitch 60 gives B.
    for (const auto& s : subLibraries)
    {
        if (s.isDefault)
            lastDefault = s.name;
        else if (s.pitchRangeLow <= pitch && pitch < s.pitchRangeHigh)
            return s.name;
    }

    return lastDefault;
}

std::unique_ptr<juce::XmlElement> createDefaultsXml (const DBDefaults& defaults)
{
    juce::PropertySet values (false);

    if (defaults.lyric.isNotEmpty())
        values.setValue ("lyric", defaults.lyric);

    for (int k = 0; k < DBDefaults::numFloats; ++k)
    {
        const float v = defaults.*DBDefaults::floatFields[k];

        // Unset values are left out, so reading this back through readDefaults leaves them unset.
        if (! isUnset (v))
            values.setValue (DBDefaults::floatKeys[k], (double) v);
    }

    return values.createXml ("Defaults");
}
