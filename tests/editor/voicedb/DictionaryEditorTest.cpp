// The dictionary editor in a window on a virtual X server: choosing a
// language and phoneme set, the engine's answer in the phonemes field, making
// a dictionary, setting and removing words (which a track's engine then
// uses), and removing a dictionary and making it again in the same run.
#include "VoiceDbTestSupport.h"

#include "ui/ModalShow.h"
#include "voicedb/DictionaryEditor.h"
#include "voicedb/UserDictionary.h"
#include "voicedb/UserDictionaryList.h"

#include <stdexcept>

namespace DictionaryEditorTest_cpp
{

using namespace voicedbtest;
using lirenta::test::runMessageLoop;
using lirenta::test::runMessageLoopUntil;

namespace
{
    template <class Type>
    Type& child (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
            if (c->getName() == name)
                if (auto* typed = dynamic_cast<Type*> (c))
                    return *typed;

        throw std::runtime_error ("no child " + name.toStdString());
    }

    juce::StringArray itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;

        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));

        return texts;
    }

    // Answers the shown dialogs in order, recording their titles.
    struct Answers
    {
        juce::StringArray titles;
        juce::String name;      // typed into a name dialog
        int result = 1;

        ModalShow::ScopedHandler handler { [this] (ModalShow::Request& r)
        {
            EXPECT_EQ (r.kind, ModalShow::Kind::alert);
            titles.add (r.alert->getName());

            if (auto* field = r.alert->getTextEditor ("name"))
                field->setText (name);

            if (r.alert->getName() == "Remove Dictionary")
                EXPECT_EQ (ModalShow::getAlertMessage (*r.alert), "Are you sure to delete the current dictionary?");

            return result;
        } };
    };

    class DictionaryEditorTest : public LookedAppFolderTest
    {
    protected:
        void SetUp() override
        {
            LookedAppFolderTest::SetUp();
            haveVoices = linkBuildFolders();
            editor = std::make_unique<DictionaryEditor>();
        }

        void TearDown() override
        {
            window.reset();
            editor.reset();
            LookedAppFolderTest::TearDown();
        }

        juce::ComboBox& choice (const char* name) { return child<juce::ComboBox> (*editor, name); }
        juce::TextEditor& field (const char* name) { return child<juce::TextEditor> (*editor, name); }
        juce::Button& button (const char* name) { return child<juce::Button> (*editor, name); }
        DictionaryListBox& table() { return child<DictionaryListBox> (*editor, "dictionary listbox"); }

        void choose (const char* box, const juce::String& text)
        {
            auto& c = choice (box);

            for (int i = 0; i < c.getNumItems(); ++i)
                if (c.getItemText (i) == text)
                    c.setSelectedItemIndex (i, juce::sendNotificationSync);

            runMessageLoop (50);
        }

        void chooseEnglishArpabet()
        {
            choose ("language cbox", "English");
            EXPECT_EQ (itemTexts (choice ("phoneme set cbox")), juce::StringArray ("Arpabet"));
            EXPECT_EQ (choice ("phoneme set cbox").getSelectedId(), 0);
            choose ("phoneme set cbox", "Arpabet");
            ASSERT_TRUE (runMessageLoopUntil ([this] { return editor->isSessionReady(); }, 20000));
        }

        void type (const char* name, const juce::String& text)
        {
            field (name).setText (text, juce::sendNotificationSync);
            runMessageLoop (20);
        }

        // The phonemes a track singing English gets for a lyric.
        juce::String trackPhonemes (const juce::String& lyric)
        {
            EngineInstance track;
            track.setLanguage ("english", "arpabet");
            EXPECT_TRUE (track.loadStep (0));
            Note note;
            note.lyric = lyric;
            const auto result = track.phonemesForLyric (note);
            return result.isEmpty() ? juce::String() : result.getFirst()->lyric;
        }

        bool haveVoices = false;
        std::unique_ptr<DictionaryEditor> editor;
        std::unique_ptr<ToolWindow> window;
    };
}

TEST_F (DictionaryEditorTest, JapaneseOffersRomajiAndLoadsNothingUntilItIsChosen)
{
    choose ("language cbox", "Japanese");
    EXPECT_EQ (itemTexts (choice ("phoneme set cbox")), juce::StringArray ("Romaji"));
    EXPECT_EQ (choice ("phoneme set cbox").getText(), "");
    runMessageLoop (200);
    EXPECT_FALSE (editor->isSessionReady());
    EXPECT_EQ (editor->getEngine().getSession(), nullptr);

    // No dictionaries yet: "(none)" alone, selected, which clears the pair's
    // active dictionary.
    services->setSetting (UserDictionary::activeKeyFor ("japanese", "romaji"), "gone");
    choose ("phoneme set cbox", "Romaji");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return editor->isSessionReady(); }, 20000));
    runMessageLoop (50);
    EXPECT_EQ (itemTexts (choice ("dictionary cbox")), juce::StringArray ("(none)"));
    EXPECT_EQ (choice ("dictionary cbox").getText(), "(none)");
    EXPECT_EQ (services->getSetting ("activeDictionaryForJAPANESE_ROMAJI"), "");

    type ("word editor", juce::String::fromUTF8 ("さくら"));
    EXPECT_EQ (field ("phonemes editor").getText(), "s a k u r a");

    // A kana word set in a dictionary of the user's, in a window: the word
    // field and the table draw it in the interface font.
    window = std::make_unique<ToolWindow> ("Dictionary Editor", *editor, 400, 400);
    Answers answers;
    answers.name = juce::String::fromUTF8 ("うた");
    button ("new dictionary button").triggerClick();
    runMessageLoop (100);
    type ("phonemes editor", "s a k u r a a");
    button ("set button").triggerClick();
    runMessageLoop (50);
    EXPECT_EQ (table().getWords(), juce::StringArray (juce::String::fromUTF8 ("さくら")));
    saveWindowPicture (*window, "dictionary-editor-japanese");
}

TEST_F (DictionaryEditorTest, AWordTheUserSetsReachesTheFileAndTheTracksAndARemovedDictionaryCanBeMadeAgain)
{
    window = std::make_unique<ToolWindow> ("Dictionary Editor", *editor, 400, 400);
    chooseEnglishArpabet();

    type ("word editor", "hello");
    const auto engineAnswer = field ("phonemes editor").getText();
    EXPECT_EQ (engineAnswer, "hh ax l ow");
    EXPECT_EQ (trackPhonemes ("hello"), ".hh ax l ow");

    // New "mine": created, listed, chosen and made active.
    Answers answers;
    answers.name = "mine";
    button ("new dictionary button").triggerClick();
    runMessageLoop (100);
    EXPECT_EQ (answers.titles, juce::StringArray ("Create Dictionary"));
    EXPECT_EQ (itemTexts (choice ("dictionary cbox")), juce::StringArray ({ "mine", "(none)" }));
    EXPECT_EQ (choice ("dictionary cbox").getText(), "mine");
    EXPECT_EQ (services->getSetting ("activeDictionaryForENGLISH_ARPABET"), "mine");
    const auto file = appFolder.getChildFile ("presets/dictionary-english-arpabet/mine.xml");
    EXPECT_TRUE (file.existsAsFile());

    // Set hello to another pronunciation.
    type ("phonemes editor", "hh eh l ow");
    button ("set button").triggerClick();
    runMessageLoop (50);
    EXPECT_EQ (table().getWords(), juce::StringArray ("hello"));
    EXPECT_EQ (table().getSelectedRow(), 0);
    saveWindowPicture (*window, "dictionary-editor");

    // The property file's save delay writes it; tracks sing the new answer,
    // and so does the phonemes field.
    EXPECT_TRUE (runMessageLoopUntil ([&file]
    {
        auto xml = juce::parseXML (file);
        return xml != nullptr && xml->toString().contains ("hh eh l ow");
    }, 60000));
    EXPECT_EQ (trackPhonemes ("Hello"), ".hh eh l ow");
    type ("word editor", "");
    type ("word editor", "hello");
    EXPECT_EQ (field ("phonemes editor").getText(), "hh eh l ow");

    // Remove word (typed in upper case): gone from the table and the tracks.
    type ("word editor", "HELLO");
    button ("remove button").triggerClick();
    runMessageLoop (50);
    EXPECT_TRUE (table().getWords().isEmpty());
    EXPECT_EQ (trackPhonemes ("hello"), ".hh ax l ow");

    // Remove the dictionary: Cancel keeps it, OK deletes it.
    answers.result = 0;
    button ("remove dictionary button").triggerClick();
    runMessageLoop (100);
    EXPECT_TRUE (file.existsAsFile());
    answers.result = 1;
    button ("remove dictionary button").triggerClick();
    runMessageLoop (100);
    EXPECT_EQ (answers.titles, juce::StringArray ({ "Create Dictionary", "Remove Dictionary", "Remove Dictionary" }));
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_EQ (itemTexts (choice ("dictionary cbox")), juce::StringArray ("(none)"));
    EXPECT_EQ (services->getSetting ("activeDictionaryForENGLISH_ARPABET"), "");

    // Nothing pending brings it back.
    runMessageLoop (3500);
    EXPECT_FALSE (file.existsAsFile());

    // New "mine" in the same run makes it again and lists it.
    button ("new dictionary button").triggerClick();
    runMessageLoop (100);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (itemTexts (choice ("dictionary cbox")), juce::StringArray ({ "mine", "(none)" }));
    EXPECT_EQ (choice ("dictionary cbox").getText(), "mine");
}

TEST_F (DictionaryEditorTest, NewWithAnExistingNameSelectsItWithoutTruncatingIt)
{
    writeFile (appFolder.getChildFile ("presets/dictionary-english-arpabet/old.xml"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"tomato\" val=\"t ax m aa t ow\"/>\n</PROPERTIES>\n");
    chooseEnglishArpabet();
    runMessageLoop (50);
    EXPECT_EQ (choice ("dictionary cbox").getText(), "(none)");

    Answers answers;
    answers.name = "old";
    button ("new dictionary button").triggerClick();
    runMessageLoop (100);
    EXPECT_EQ (choice ("dictionary cbox").getText(), "old");
    EXPECT_EQ (table().getWords(), juce::StringArray ("tomato"));

    // Selecting the row fills the word field, and the phonemes field follows.
    table().selectRow (0);
    runMessageLoop (20);
    EXPECT_EQ (field ("word editor").getText(), "tomato");
    EXPECT_EQ (field ("phonemes editor").getText(), "t ax m aa t ow");
}

TEST_F (DictionaryEditorTest, OnlyTheCurrentLoaderThreadsRequestLetsTheFieldAskTheEngine)
{
    chooseEnglishArpabet();

    // Choosing the set again starts a new loader: until its own request
    // arrives the field is left alone, and a request of an earlier loader
    // changes nothing.
    type ("phonemes editor", "kept");
    auto& sets = choice ("phoneme set cbox");
    sets.setSelectedId (0, juce::dontSendNotification);
    sets.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (editor->isSessionReady());
    field ("word editor").setText ("hello", juce::sendNotificationSync);
    EXPECT_EQ (field ("phonemes editor").getText(), "kept");
    editor->handleMessage (PhonemeUpdateRequest (-1));
    EXPECT_FALSE (editor->isSessionReady());
    EXPECT_EQ (field ("phonemes editor").getText(), "kept");

    ASSERT_TRUE (runMessageLoopUntil ([this] { return editor->isSessionReady(); }, 20000));
    EXPECT_EQ (field ("phonemes editor").getText(), "hh ax l ow");
}

} // namespace DictionaryEditorTest_cpp
