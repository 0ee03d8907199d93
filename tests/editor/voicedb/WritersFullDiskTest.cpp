// The voice-database room's writers on a disk that is full: user
// dictionaries (the delayed write after a change, a new dictionary's first
// write, the writes at quit) and voice-database descriptors. Every failure
// leaves the old file byte-identical and no temporary file, and is told
// with the file's name and the reason: dictionaries in a warning box, once
// per dictionary, descriptors to their caller (and on stderr when a scan
// converts one).
#include "VoiceDbTestSupport.h"

#include "model/FileReplacement.h"
#include "support/fulldisk.h"
#include "support/writecounter.h"
#include "ui/ModalShow.h"
#include "voicedb/VoiceDatabaseList.h"

namespace WritersFullDiskTest_cpp
{

using namespace voicedbtest;
using namespace lirenta::test;

namespace
{
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    juce::String noSpace (const juce::File& file)
    {
        return "Could not write " + file.getFullPathName() + ": No space left on device";
    }

    using WritersFullDisk = AppFolderTest;
}

TEST_F (WritersFullDisk, ADictionaryThatCannotBeWrittenSaysSoOnceAndKeepsItsFile)
{
    const auto folder = UserDictionary::folderFor ("english", "arpabet");
    FullDisk disk (folder);

    if (! disk.mounted)
        GTEST_SKIP() << disk.whyNot;

    ASSERT_TRUE (disk.write ("mine.xml", juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>"
                                                       "<VALUE name=\"cat\" val=\"k ae t\"/></PROPERTIES>\n")));
    const auto mine = disk.file ("mine.xml");
    const auto oldBytes = bytesOf (mine);

    juce::StringArray shown;
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        shown.add (r.alert->getName() + " / " + ModalShow::getAlertMessage (*r.alert));
        return 1;
    });

    auto* d = UserDictionaryList::getOrOpen ("english", "arpabet", "mine");
    ASSERT_NE (d, nullptr);
    ASSERT_TRUE (disk.fillLeaving (0));

    // Each write makes a temporary file beside the dictionary.
    WriteCounter attempts (folder, [] (const char* name) { return FileReplacement::isTemporaryFileName (name); },
                           IN_CREATE);

    for (int change = 1; change <= 2; ++change)
    {
        d->setWord ("dog" + juce::String (change), juce::String ("d ao g"));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return attempts.poll() >= change; }, 60000));
        // The delayed write ran on this thread: what it posted is delivered.
        runMessageLoop (20);
    }

    const auto box = juce::String ("Dictionary Editor / The user dictionary could not be saved.\n\n");
    ASSERT_EQ (shown, juce::StringArray (box + noSpace (mine)));
    EXPECT_EQ (d->lookup ("dog2"), juce::StringArray ({ "d", "ao", "g" }));   // kept in memory
    EXPECT_TRUE (bytesOf (mine) == oldBytes);

    // A new dictionary's first write fails and says so.
    auto* fresh = UserDictionaryList::getOrOpen ("english", "arpabet", "new");
    ASSERT_NE (fresh, nullptr);
    runMessageLoop (20);
    EXPECT_EQ (shown, juce::StringArray (box + noSpace (mine), box + noSpace (disk.file ("new.xml"))));
    EXPECT_FALSE (fresh->fileExists());

    // At quit the failures go to the caller, which says them once; the
    // dictionaries then go without a word.
    EXPECT_EQ (UserDictionaryList::writePending(),
               juce::StringArray (noSpace (mine), noSpace (disk.file ("new.xml"))));
    clearUserDictionaryList();
    runMessageLoop (20);
    EXPECT_EQ (shown.size(), 2);

    EXPECT_TRUE (bytesOf (mine) == oldBytes);
    EXPECT_EQ (disk.names(), juce::StringArray ({ "filler", "mine.xml" }));
}

// A descriptor written over an old one, and one that a scan converts from a
// voice's settings.ini, on a disk without room: the old settings.xml stays
// as it was, the ini is kept (the voice is listed from it and converted at
// a later start), and the reason is given.
TEST_F (WritersFullDisk, ADescriptorThatCannotBeWrittenLeavesTheOldFiles)
{
    const auto database = appFolder.getChildFile ("database");
    FullDisk disk (database.getChildFile ("voice"));

    if (! disk.mounted)
        GTEST_SKIP() << disk.whyNot;

    const juce::String ini ("[master]\nname=Old Voice\nlanguage=english\nphoneset=arpabet\n");
    ASSERT_TRUE (disk.write ("settings.ini", ini));
    const auto iniBytes = bytesOf (disk.file ("settings.ini"));
    ASSERT_TRUE (disk.write ("old.xml", juce::String ("an old descriptor")));
    ASSERT_TRUE (disk.fillLeaving (0));

    VoiceDatabaseInfo info;
    info.loadFromIni (disk.file ("settings.ini"));
    ASSERT_TRUE (info.valid);

    const auto written = info.writeToFile (disk.file ("old.xml"));
    EXPECT_EQ (written.getErrorMessage(), noSpace (disk.file ("old.xml")));
    EXPECT_EQ (disk.file ("old.xml").loadFileAsString(), "an old descriptor");

    testing::internal::CaptureStderr();
    auto& list = VoiceDatabaseList::getInstance();
    list.scanFolder (database);
    const auto said = testing::internal::GetCapturedStderr();

    ASSERT_EQ (list.size(), 1);
    EXPECT_EQ (list.get (0).name, "Old Voice");
    EXPECT_NE (said.find (noSpace (disk.file ("settings.xml")).toStdString()), std::string::npos) << said;
    EXPECT_TRUE (bytesOf (disk.file ("settings.ini")) == iniBytes);
    EXPECT_EQ (disk.names(), juce::StringArray ({ "filler", "old.xml", "settings.ini" }));
    list.clear();
}

} // namespace WritersFullDiskTest_cpp
