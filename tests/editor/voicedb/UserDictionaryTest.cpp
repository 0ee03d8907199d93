// User pronunciation dictionaries: entries, files, folders, the active
// dictionary of a language and phoneme set, and unreadable files.
#include "VoiceDbTestSupport.h"

#include "support/runpython.h"

namespace UserDictionaryTest_cpp
{

using namespace voicedbtest;

namespace
{
    // Each test gets the english/arpabet pair: englishFolder is the folder that
    // UserDictionary::folderFor gives for it under this test's app folder, so tests can inspect
    // the files on disk, and english opens or reuses a named dictionary through
    // UserDictionaryList.
    class UserDictionaryTest : public AppFolderTest
    {
    protected:
        juce::File englishFolder() const { return appFolder.getChildFile ("presets/dictionary-english-arpabet"); }

        UserDictionary& english (const juce::String& name)
        {
            // getOrOpen hands back the same object for the same pair and name, as DeletingTheFile
            // shows by comparing addresses, so repeated calls in one test reach one dictionary.
            // EXPECT_NE is used because ASSERT_* macros only work in functions returning void.
            auto* d = UserDictionaryList::getOrOpen ("english", "arpabet", name);
            EXPECT_NE (d, nullptr);
            return *d;
        }
    };
}

// Words are keyed in lower case, so "Hello" is stored as "hello" and "HELLO" finds it.
// getAllEntries gives the phonemes joined by single spaces.
TEST_F (UserDictionaryTest, WordsArePronouncedAsStored)
{
    auto& d = english ("mine");

    EXPECT_TRUE (d.setWord ("Hello", juce::StringArray ({ "hh", "ah", "l", "ow" })));
    EXPECT_EQ (d.lookup ("HELLO"), juce::StringArray ({ "hh", "ah", "l", "ow" }));
    EXPECT_EQ (d.getAllEntries()["hello"], "hh ah l ow");
    EXPECT_TRUE (d.lookup ("absent").isEmpty());

    // The text form is split at every single space; the stored value equals it.
    const struct { const char* text; juce::StringArray phonemes; } cases[] = {
        { "", {} },
        { "k ae t", { "k", "ae", "t" } },
        { "k ae ", { "k", "ae", "" } },
        { "k  ae", { "k", "", "ae" } },
        { " ", { "", "" } },
    };

    // Each case stores text and reads it back. Splitting at every single space makes "k  ae" give
    // an empty phoneme between the blanks, " " gives two empty phonemes and "" gives none, so the
    // stored text round-trips exactly.
    for (const auto& c : cases)
    {
        EXPECT_TRUE (d.setWord ("Word", juce::String (c.text)));
        EXPECT_EQ (d.getAllEntries()["word"], c.text);
        EXPECT_EQ (d.lookup ("word"), c.phonemes) << "'" << c.text << "'";
    }

    // removeWord also ignores case: "WORD" removes "word", and "hello" keeps its four phonemes.
    d.removeWord ("WORD");
    EXPECT_FALSE (d.getAllEntries().containsKey ("word"));
    EXPECT_EQ (d.lookup ("hello").size(), 4);
}

// The file is the dictionary's name plus ".xml", spaces kept, in the pair's folder.
TEST_F (UserDictionaryTest, TheFileIsAPropertyFileInThePairsFolder)
{
    auto& d = english ("My Words");
    const auto file = englishFolder().getChildFile ("My Words.xml");
    EXPECT_TRUE (file.existsAsFile());          // written empty when first opened
    EXPECT_EQ (d.getFile(), file);

    // Setting "zebra" again replaces its value but keeps its place, so the written file lists
    // zebra before apple. "Apple" is written as "apple".
    d.setWord ("zebra", juce::String ("z iy b r ah"));
    d.setWord ("Apple", juce::String ("ae p ah l"));
    d.setWord ("zebra", juce::String ("z eh b r ah"));

    // Deleting the dictionaries writes their pending changes.
    clearUserDictionaryList();
    EXPECT_EQ (UserDictionaryList::size(), 0);

    // Python's ElementTree reads the file independently of JUCE, checking the exact header bytes
    // and one VALUE element per word with name and val attributes. JSON::toString quotes the path
    // as a string literal Python accepts.
    const auto out = runPython (
        "import xml.etree.ElementTree as ET\n"
        "path = " + juce::JSON::toString (file.getFullPathName()).toStdString() + "\n"
        "raw = open(path, 'rb').read()\n"
        "print(raw.startswith(b'<?xml version=\"1.0\" encoding=\"UTF-8\"?>'))\n"
        "root = ET.fromstring(raw)\n"
        "print(root.tag, [(v.tag, v.get('name'), v.get('val')) for v in root])\n");
    EXPECT_EQ (out, "True\nPROPERTIES [('VALUE', 'zebra', 'z eh b r ah'), ('VALUE', 'apple', 'ae p ah l')]\n");

    // Opened again, the words are there.
    EXPECT_EQ (english ("My Words").lookup ("apple"), juce::StringArray ({ "ae", "p", "ah", "l" }));
}

// activeKeyFor upper-cases both parts into the settings key. folderFor lower-cases them
// ("Mandarin", "XSAMPA" gives dictionary-mandarin-xsampa) and creates the folder, which did not
// exist before.
TEST_F (UserDictionaryTest, FoldersKeysAndNames)
{
    EXPECT_EQ (UserDictionary::activeKeyFor ("mandarin", "xsampa"), "activeDictionaryForMANDARIN_XSAMPA");
    EXPECT_EQ (UserDictionary::activeKeyFor ("english", "arpabet"), "activeDictionaryForENGLISH_ARPABET");

    EXPECT_FALSE (appFolder.getChildFile ("presets").exists());
    const auto folder = UserDictionary::folderFor ("Mandarin", "XSAMPA");
    EXPECT_EQ (folder, appFolder.getChildFile ("presets/dictionary-mandarin-xsampa"));
    EXPECT_TRUE (folder.isDirectory());

    // namesFor keeps only files ending in lower-case ".xml" and strips that suffix, keeping hidden
    // and dotted names. It sorts by code point, so "A" comes before "a". "upper.XML", "notes.txt",
    // "old.xml.unreadable" and the folder "sub.xml" with its inner file are all left out.
    for (const auto* name : { "b.xml", "A.xml", "a.xml", "my.dict.xml", ".hidden.xml", "notes.txt", "old.xml.unreadable",
                              "upper.XML" })
        writeFile (englishFolder().getChildFile (name), "<PROPERTIES/>");

    englishFolder().getChildFile ("sub.xml").createDirectory();
    writeFile (englishFolder().getChildFile ("sub.xml/inner.xml"), "<PROPERTIES/>");

    EXPECT_EQ (UserDictionary::namesFor ("english", "arpabet"),
               juce::StringArray ({ ".hidden", "A", "a", "b", "my.dict" }));
    // Asking for names of a pair without a folder gives none but creates that folder.
    EXPECT_TRUE (UserDictionary::namesFor ("japanese", "romaji").isEmpty());
    EXPECT_TRUE (appFolder.getChildFile ("presets/dictionary-japanese-romaji").isDirectory());
}

// activeFor reads the pair's setting. Unset and empty both give null without touching the disk.
TEST_F (UserDictionaryTest, TheActiveDictionaryOfAPair)
{
    // Unset or empty: none, and nothing is made on disk.
    EXPECT_EQ (UserDictionary::activeFor ("english", "arpabet"), nullptr);
    services->setSetting ("activeDictionaryForENGLISH_ARPABET", "");
    EXPECT_EQ (UserDictionary::activeFor ("english", "arpabet"), nullptr);
    EXPECT_FALSE (appFolder.getChildFile ("presets").exists());

    auto& mine = english ("mine");
    // setActive stores the dictionary's name under the pair's key. activeFor then returns that
    // same listed object.
    mine.setActive();
    EXPECT_EQ (services->getSetting ("activeDictionaryForENGLISH_ARPABET"), "mine");
    EXPECT_EQ (UserDictionary::activeFor ("english", "arpabet"), &mine);
    EXPECT_EQ (UserDictionary::activeFor ("japanese", "romaji"), nullptr);

    // An active dictionary whose file has gone is made again, empty.
    services->setSetting ("activeDictionaryForJAPANESE_ROMAJI", "gone");
    // A name set with no file behind it makes activeFor create an empty file. A second call
    // returns the same object, so the list holds two: "mine" and "gone".
    auto* gone = UserDictionary::activeFor ("japanese", "romaji");
    ASSERT_NE (gone, nullptr);
    EXPECT_TRUE (appFolder.getChildFile ("presets/dictionary-japanese-romaji/gone.xml").existsAsFile());
    EXPECT_EQ (UserDictionary::activeFor ("japanese", "romaji"), gone);
    EXPECT_EQ (UserDictionaryList::size(), 2);

    // clearActive leaves the key present with an empty value: reading it with the default "unset"
    // gives "".
    UserDictionary::clearActive ("english", "arpabet");
    EXPECT_EQ (services->getSetting ("activeDictionaryForENGLISH_ARPABET", "unset"), "");
    EXPECT_EQ (UserDictionary::activeFor ("english", "arpabet"), nullptr);
}

// Every case has an empty part or a name with '/', '\\', "..", a tab or '?'. Each is refused by
// getOrOpen and by activeFor, even when the settings name it.
TEST_F (UserDictionaryTest, PathLikeNamesCreateNothing)
{
    const struct { const char* language; const char* phonemeSet; const char* name; } cases[] = {
        { "../x", "arpabet", "mine" },
        { "english", "a/b", "mine" },
        { "english", "", "mine" },
        { "english", "arpabet", "" },
        { "english", "arpabet", "../../escape" },
        { "english", "arpabet", "a/b" },
        { "english", "arpabet", "a\\b" },
        { "english", "arpabet", ".." },
        { "english", "arpabet", "tab\there" },
        { "english", "arpabet", "what?" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.language) + " " + c.phonemeSet + " " + c.name);
        EXPECT_EQ (UserDictionaryList::getOrOpen (c.language, c.phonemeSet, c.name), nullptr);

        // Named active in the settings: still none.
        services->setSetting (UserDictionary::activeKeyFor (c.language, c.phonemeSet), c.name);
        EXPECT_EQ (UserDictionary::activeFor (c.language, c.phonemeSet), nullptr);

        // A dictionary constructed directly, outside the list, with such a name refuses setWord
        // and save, has no file, and finds nothing.
        UserDictionary d (c.language, c.phonemeSet, c.name);
        EXPECT_FALSE (d.setWord ("a", juce::String ("b")));
        EXPECT_FALSE (d.save());
        EXPECT_FALSE (d.fileExists());
        EXPECT_TRUE (d.lookup ("a").isEmpty());
    }

    // After all cases the list is empty, no presets folder exists, and nothing was written to the
    // app folder's parent.
    EXPECT_EQ (UserDictionary::folderFor ("../x", "arpabet"), juce::File());
    EXPECT_TRUE (UserDictionary::namesFor ("english", "a/b").isEmpty());
    EXPECT_EQ (UserDictionaryList::size(), 0);
    EXPECT_FALSE (appFolder.getChildFile ("presets").exists());
    EXPECT_FALSE (appFolder.getParentDirectory().getChildFile ("escape.xml").exists());
}

// The cut-short XML is moved aside instead of being overwritten. Because "mine.xml.unreadable"
// already exists, the next free name "-2" is used and the older file stays unchanged. The message
// on stderr names the new path.
TEST_F (UserDictionaryTest, AnUnreadableFileIsKeptAside)
{
    const juce::String garbage ("<PROPERTIES><VALUE name=\"hello\" val=\"hh ah l ow\"/>");   // cut short
    const auto file = writeFile (englishFolder().getChildFile ("mine.xml"), garbage);
    writeFile (englishFolder().getChildFile ("mine.xml.unreadable"), "an older one");

    testing::internal::CaptureStderr();
    auto& d = english ("mine");
    const auto said = testing::internal::GetCapturedStderr();

    const auto aside = englishFolder().getChildFile ("mine.xml.unreadable-2");
    EXPECT_EQ (aside.loadFileAsString(), garbage);
    EXPECT_EQ (englishFolder().getChildFile ("mine.xml.unreadable").loadFileAsString(), "an older one");
    EXPECT_NE (said.find (aside.getFullPathName().toStdString()), std::string::npos) << said;

    // The dictionary starts empty, in a new file, and is not listed twice.
    EXPECT_TRUE (d.lookup ("hello").isEmpty());
    // The dictionary gets a new file, and saving leaves the set-aside copy alone. namesFor lists
    // "mine" once, since ".unreadable" files do not end in ".xml".
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (d.setWord ("cat", juce::String ("k ae t")));
    EXPECT_TRUE (d.save());
    EXPECT_EQ (aside.loadFileAsString(), garbage);
    EXPECT_EQ (UserDictionary::namesFor ("english", "arpabet"), juce::StringArray ({ "mine" }));

    // A file of another XML document is no dictionary either.
    writeFile (englishFolder().getChildFile ("other.xml"), "<?xml version=\"1.0\"?><Database/>");
    testing::internal::CaptureStderr();
    // Well-formed XML with a root other than PROPERTIES is also set aside, here under the plain
    // ".unreadable" suffix. stderr is captured only to keep the output quiet.
    EXPECT_TRUE (english ("other").getAllEntries().size() == 0);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE (englishFolder().getChildFile ("other.xml.unreadable").existsAsFile());

    // Nor is text whose last UTF-8 sequence is cut off (JUCE's XML reader
    // would read past its end).
    const char cutOff[] = "<PROPERTIES><VALUE name=\"hello\" val=\"\xe3\x81";
    // The bytes end two bytes into a three-byte UTF-8 sequence. The size check shows the file was
    // moved aside byte for byte.
    ASSERT_TRUE (englishFolder().getChildFile ("cut.xml").replaceWithData (cutOff, sizeof (cutOff) - 1));
    testing::internal::CaptureStderr();
    EXPECT_TRUE (english ("cut").getAllEntries().size() == 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ (englishFolder().getChildFile ("cut.xml.unreadable").getSize(), (juce::int64) sizeof (cutOff) - 1);
}

TEST_F (UserDictionaryTest, DeletingTheFile)
{
    // deleteFile drops the file and the unsaved word. Until save opens a file again, setWord fails
    // and lookup is empty, while the list still holds the object.
    auto& d = english ("mine");
    d.setWord ("cat", juce::String ("k ae t"));
    d.deleteFile();

    EXPECT_FALSE (englishFolder().getChildFile ("mine.xml").exists());
    EXPECT_FALSE (d.fileExists());
    EXPECT_FALSE (d.setWord ("dog", juce::String ("d ao g")));
    EXPECT_TRUE (d.lookup ("cat").isEmpty());

    // The list keeps the object; asking for the name again gives it back.
    EXPECT_EQ (&english ("mine"), &d);
    EXPECT_TRUE (d.save());       // opens the file again and writes it
    EXPECT_TRUE (d.fileExists());
}

TEST_F (UserDictionaryTest, ARemovedDictionaryLeavesTheListAndNothingBringsItsFileBack)
{
    // remove deletes the file even with an unsaved change and drops the object from the list. The
    // object stays marked removed and refuses saves and writes. A later getOrOpen of the same name
    // builds a new object with its own empty file.
    auto& d = english ("mine");
    d.setWord ("cat", juce::String ("k ae t"));     // pending, not yet written
    const auto file = englishFolder().getChildFile ("mine.xml");
    const int listed = UserDictionaryList::size();

    UserDictionaryList::remove (&d);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (UserDictionaryList::size(), listed - 1);

    // The old object stays usable for threads that hold it, without a file.
    EXPECT_TRUE (d.isRemoved());
    EXPECT_FALSE (d.save());
    EXPECT_FALSE (d.setWord ("dog", juce::String ("d ao g")));
    EXPECT_TRUE (d.lookup ("cat").isEmpty());
    EXPECT_FALSE (file.exists());

    // The same name again is a new, empty dictionary with its own file.
    auto& again = english ("mine");
    EXPECT_NE (&again, &d);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (again.lookup ("cat").isEmpty());
    EXPECT_TRUE (UserDictionary::namesFor ("english", "arpabet").contains ("mine"));
}

} // namespace UserDictionaryTest_cpp
