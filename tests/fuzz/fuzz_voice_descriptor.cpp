// Fuzz target: voice database descriptors ("settings.xml" and the legacy
// "settings.ini"), which come from third parties with the databases.
// Any bytes must read as a descriptor or be refused without touching memory
// outside them, leaking or running without bound; a valid descriptor must
// write a settings.xml that reads back as the same descriptor (the scan
// converts legacy descriptors that way).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model/ScoreImport.h"
#include "voicedb/VoiceDatabaseInfo.h"

static void checkRoundTrip (const VoiceDatabaseInfo& info, const char* from)
{
    if (! info.valid)
        return;

    const auto written = info.createXml();
    const auto text = written->toString (juce::XmlElement::TextFormat());
    const auto back = VoiceDatabaseInfo::fromXmlText (text, info.folder);

    if (! back.valid || ! back.createXml()->isEquivalentTo (written.get(), false))
    {
        std::fprintf (stderr, "a descriptor read from %s does not read back:\n%s\n", from, text.toRawUTF8());
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if ((juce::int64) size > VoiceDatabaseInfo::maxDescriptorBytes)
        return 0;

    // As the file readers take a file: bytes to text, byte-order marks and
    // UTF-16 recognised.
    const auto text = textFromFileBytes (data, size);
    const juce::File folder ("/nonexistent/database/voice");

    checkRoundTrip (VoiceDatabaseInfo::fromXmlText (text, folder), "settings.xml");

    VoiceDatabaseInfo fromIni;
    fromIni.loadFromIniText (text, folder);
    checkRoundTrip (fromIni, "settings.ini");

    for (int pitch : { -1, 0, 60, 127, 256 })
        fromIni.subLibraryForPitch (pitch);

    return 0;
}
