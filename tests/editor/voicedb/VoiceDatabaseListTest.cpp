// The scan of the installed voice databases: which folders are listed, in
// which order, and the conversion of legacy descriptors.
#include "VoiceDbTestSupport.h"

#include "support/runpython.h"
#include "voicedb/VoiceDatabaseList.h"

namespace VoiceDatabaseListTest_cpp
{

using namespace voicedbtest;

namespace
{
    // A legacy settings.ini with CRLF line endings. Under [sublibraries], "Soft=default" becomes
    // the default sub-library and "High=60-84" becomes a pitch range of 60 to 84; the conversion
    // test expects exactly these attributes.
    const juce::String englishIni ("[master]\r\nname=Old Voice\r\nlanguage=english\r\nphoneset=arpabet\r\n"
                                   "[sublibraries]\r\nSoft=default\r\nHigh=60-84");

    // Builds a settings.xml descriptor with version "001". Passing an empty name gives a
    // descriptor that the scan rejects, as the "no name" and "bad xml" folders show.
    juce::String descriptorXml (const juce::String& name, const juce::String& language = "english",
                                const juce::String& phoneset = "arpabet")
    {
        return "<?xml version=\"1.0\"?><Database name=\"" + name + "\" language=\"" + language
               + "\" phoneset=\"" + phoneset + "\" version=\"001\"><Defaults/></Database>";
    }

    // Every test here starts on a fresh application folder. Voices lie in its "database"
    // subfolder, one folder per voice.
    class VoiceDatabaseScanTest : public AppFolderTest
    {
    protected:
        juce::File database() const { return appFolder.getChildFile ("database"); }
        juce::File voiceFolder (const juce::String& name) const { return database().getChildFile (name); }

        // Reads the singleton list in index order, so the result shows both which voices a scan
        // kept and how it ordered them.
        juce::StringArray listedNames() const
        {
            juce::StringArray names;
            const auto& list = VoiceDatabaseList::getInstance();

            for (int i = 0; i < list.size(); ++i)
                names.add (list.get (i).name);

            return names;
        }
    };
}

TEST_F (VoiceDatabaseScanTest, ListsValidFoldersInCaseInsensitivePathOrder)
{
    // The folder names fix the order, not the descriptor names. Compared case-insensitively,
    // ".hidden" < "Alpha" < "beta" < "gamma". A dot folder is still listed.
    writeFile (voiceFolder ("beta").getChildFile ("settings.xml"), descriptorXml ("Beta"));
    writeFile (voiceFolder ("Alpha").getChildFile ("settings.xml"), descriptorXml ("Zed"));
    writeFile (voiceFolder ("gamma").getChildFile ("settings.xml"), descriptorXml ("Zed", "japanese", "romaji"));
    writeFile (voiceFolder (".hidden").getChildFile ("settings.xml"), descriptorXml ("Hidden"));
    writeFile (voiceFolder ("no name").getChildFile ("settings.xml"), descriptorXml (""));
    writeFile (voiceFolder ("broken").getChildFile ("settings.xml"), "<Database name=");
    voiceFolder ("empty").createDirectory();
    writeFile (database().getChildFile ("stray.xml"), descriptorXml ("File, not folder"));

    VoiceDatabaseList::scan();

    // The empty-named, unparsable and descriptor-less folders are dropped, and so is stray.xml,
    // because only folders are scanned.
    EXPECT_EQ (listedNames(), juce::StringArray ({ "Hidden", "Zed", "Beta", "Zed" }));
    const auto& list = VoiceDatabaseList::getInstance();
    // Index 1 holds the "Alpha" folder even though its descriptor names "Zed". So each entry keeps
    // the folder it was read from.
    EXPECT_EQ (list.get (1).folder, voiceFolder ("Alpha"));
    // Look-ups by name take the first of two equal names.
    EXPECT_EQ (list.findByName ("Zed").language, "english");
    // The english "Zed" from "Alpha" sorts before the japanese one from "gamma", so it is the one
    // found.
    EXPECT_EQ (list.indexOfName ("Zed"), 1);
    // Name look-up is case-sensitive, unlike the folder order.
    EXPECT_FALSE (list.findByName ("zed").valid);
    EXPECT_EQ (list.indexOfName ("zed"), -1);
    // Indexed access out of range gives the empty descriptor.
    for (int index : { -1, 4, 1000 })
    {
        // -1 is below the range, 4 equals size(), and 1000 is far past the end. Each gives an
        // invalid, nameless descriptor with a default File.
        const auto none = list.get (index);
        EXPECT_FALSE (none.valid);
        EXPECT_EQ (none.name, "");
        EXPECT_EQ (none.folder, juce::File());
    }

    // Nothing was written into any folder.
    EXPECT_FALSE (voiceFolder ("empty").getChildFile ("settings.xml").exists());

    // A second scan rebuilds the list; without the folder it is empty.
    database().deleteRecursively();
    // scan() replaces the previous contents instead of adding to them, so a missing database
    // folder leaves size() at 0.
    VoiceDatabaseList::scan();
    EXPECT_EQ (list.size(), 0);
}

// With both files present, settings.xml is read and the ini is left on disk.
TEST_F (VoiceDatabaseScanTest, SettingsXmlWinsOverSettingsIni)
{
    writeFile (voiceFolder ("both").getChildFile ("settings.xml"), descriptorXml ("From XML"));
    writeFile (voiceFolder ("both").getChildFile ("settings.ini"), englishIni);
    // An invalid settings.xml is not completed from the ini file.
    writeFile (voiceFolder ("bad xml").getChildFile ("settings.xml"), descriptorXml (""));
    // The ini beside an invalid settings.xml is neither used nor converted, so this folder is not
    // listed at all.
    writeFile (voiceFolder ("bad xml").getChildFile ("settings.ini"), englishIni);

    VoiceDatabaseList::scan();

    EXPECT_EQ (listedNames(), juce::StringArray ({ "From XML" }));
    EXPECT_TRUE (voiceFolder ("both").getChildFile ("settings.ini").existsAsFile());
    EXPECT_TRUE (voiceFolder ("bad xml").getChildFile ("settings.ini").existsAsFile());
}

TEST_F (VoiceDatabaseScanTest, ConvertsALegacyIniIntoSettingsXml)
{
    const auto folder = voiceFolder ("old");
    writeFile (folder.getChildFile ("settings.ini"), englishIni + "\r\n");

    VoiceDatabaseList::scan();

    ASSERT_EQ (listedNames(), juce::StringArray ({ "Old Voice" }));
    EXPECT_FALSE (folder.getChildFile ("settings.ini").exists());
    ASSERT_TRUE (folder.getChildFile ("settings.xml").existsAsFile());

    // Read back with Python's own XML parser, bytes and all.
    const auto out = runPython (
        "import xml.etree.ElementTree as ET\n"
        "path = " + juce::JSON::toString (folder.getChildFile ("settings.xml").getFullPathName()).toStdString() + "\n"
        "raw = open(path, 'rb').read()\n"
        "print('declaration', raw.startswith(b'<?xml version=\"1.0\" encoding=\"UTF-8\"?>'))\n"
        "print('crlf', b'\\r\\n' in raw and b'\\n' not in raw.replace(b'\\r\\n', b''))\n"
        "root = ET.fromstring(raw)\n"
        "print(root.tag, root.get('name'), root.get('language'), root.get('phoneset'), root.get('version'))\n"
        "print('attributes', list(root.attrib))\n"
        "for e in root:\n"
        "    print(e.tag, [(v.get('name'), v.get('val')) for v in e])\n");

    // The expected output has attributes in the order name, language, phoneset, version, and three
    // SubLibrary children, the last with an empty name, followed by an empty Defaults element.
    EXPECT_EQ (out,
               "declaration True\n"
               "crlf True\n"
               "Database Old Voice english arpabet 000\n"
               "attributes ['name', 'language', 'phoneset', 'version']\n"
               "SubLibrary [('name', 'Soft'), ('isDefault', '1')]\n"
               "SubLibrary [('name', 'High'), ('isDefault', '0'), ('pitchRangeLow', '60'), ('pitchRangeHigh', '84')]\n"
               "SubLibrary [('name', ''), ('isDefault', '0')]\n"
               "Defaults []\n");

    // The next scan reads the converted file and lists the same database.
    VoiceDatabaseList::scan();
    EXPECT_EQ (listedNames(), juce::StringArray ({ "Old Voice" }));
    // The re-read descriptor keeps all three sub-libraries, so the converted file round-trips.
    EXPECT_EQ (VoiceDatabaseList::getInstance().get (0).subLibraries.size(), 3u);
}

TEST_F (VoiceDatabaseScanTest, AFailedConversionKeepsTheIni)
{
    const auto folder = voiceFolder ("old");
    const auto ini = writeFile (folder.getChildFile ("settings.ini"), englishIni);
    const auto xml = folder.getChildFile ("settings.xml");

    // The reason said on stderr: the writer's, or that the file read back
    // as something else.
    const struct { const char* what; const char* reason; VoiceDatabaseList::DescriptorWriter writer; } writers[] = {
        { "write fails", "the disk refused it", [] (const VoiceDatabaseInfo&, const juce::File&)
          { return juce::Result::fail ("the disk refused it"); } },
        { "write reports success but the file is short", "did not read back",
          [] (const VoiceDatabaseInfo& info, const juce::File& file)
          {
              // Reports success but leaves only half the XML. Only reading the file back can catch
              // this.
              const auto text = info.createXml()->toString();
              return file.replaceWithText (text.substring (0, text.length() / 2)) ? juce::Result::ok()
                                                                                  : juce::Result::fail ("no");
          } },
        { "write reports success but writes another database", "did not read back",
          [] (const VoiceDatabaseInfo& info, const juce::File& file)
          {
              // Writes a well-formed descriptor that lacks the last sub-library. Read back, it
              // differs from the ini's contents.
              auto other = info;
              other.subLibraries.pop_back();
              return other.writeToFile (file);
          } },
    };

    for (const auto& w : writers)
    {
        testing::internal::CaptureStderr();
        // scanFolder takes the writer directly, where scan() uses the default one. Each pass of
        // the loop rescans the same ini.
        VoiceDatabaseList::getInstance().scanFolder (database(), w.writer);
        const auto said = testing::internal::GetCapturedStderr();

        EXPECT_EQ (listedNames(), juce::StringArray ({ "Old Voice" })) << w.what;   // listed from the ini
        EXPECT_TRUE (ini.existsAsFile()) << w.what;
        EXPECT_EQ (ini.loadFileAsString(), englishIni) << w.what;
        EXPECT_FALSE (xml.exists()) << w.what;                                      // converted at a later start
        EXPECT_NE (said.find ("settings.ini"), std::string::npos) << said;
        EXPECT_NE (said.find (w.reason), std::string::npos) << said;
    }

    // With the default writer, the conversion succeeds and the ini is removed.
    VoiceDatabaseList::scan();
    EXPECT_TRUE (xml.existsAsFile());
    EXPECT_FALSE (ini.exists());
}

TEST_F (VoiceDatabaseScanTest, PathLikeLanguagesAreNotListedAndCreateNothing)
{
    // A language or phoneme set that contains "/" or ".." is rejected, both in settings.xml and in
    // an ini with LF-only lines.
    writeFile (voiceFolder ("a").getChildFile ("settings.xml"), descriptorXml ("A", "../x", "arpabet"));
    writeFile (voiceFolder ("b").getChildFile ("settings.xml"), descriptorXml ("B", "english", "a/b"));
    writeFile (voiceFolder ("c").getChildFile ("settings.ini"), "[master]\nname=C\nlanguage=../../etc\nphoneset=arpabet\n");
    // A snapshot of every path below the application folder. Comparing it after the scan shows
    // that nothing was written, converted or made.
    const auto before = listTree (appFolder);

    VoiceDatabaseList::scan();

    EXPECT_EQ (VoiceDatabaseList::getInstance().size(), 0);
    EXPECT_EQ (listTree (appFolder), before);   // not converted, no folder made
}

TEST_F (VoiceDatabaseScanTest, TheDemoVoices)
{
    // linkBuildFolders links the build's lang-data and, only when all three demo settings.xml
    // files exist, its database folder. Otherwise the test is skipped.
    if (! linkBuildFolders())
        GTEST_SKIP() << "the build made no demo voices";

    ASSERT_TRUE (database().getChildFile (".built").existsAsFile());

    VoiceDatabaseList::scan();

    const auto& list = VoiceDatabaseList::getInstance();
    // The three demo folders sort in the same order as demoVoices, so index i matches entry i.
    ASSERT_EQ (list.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        const auto info = list.get (i);
        SCOPED_TRACE (info.name);
        EXPECT_TRUE (info.valid);
        EXPECT_EQ (info.name, demoVoices[i].name);
        EXPECT_EQ (info.language, demoVoices[i].language);
        EXPECT_EQ (info.phoneset, demoVoices[i].phoneset);
        EXPECT_EQ (info.version, 1);
        // Each demo voice's folder is named after the voice.
        EXPECT_EQ (info.folder, voiceFolder (demoVoices[i].name));
        // Pitch 60 resolves to the sub-library named "default".
        EXPECT_EQ (info.subLibraryForPitch (60), "default");
    }
}

} // namespace VoiceDatabaseListTest_cpp
