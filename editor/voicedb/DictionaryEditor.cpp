/*
 * Builds and runs the dictionary editor window's content. The constructor lays out the labels,
 * three chained choices, the entry table and the word and phonemes fields, and registers the
 * editor as listener of each. A language choice refills the phoneme set choice. A phoneme set
 * choice starts a loader for the engine instance and refills the dictionary choice. A dictionary
 * choice hands that dictionary to the table and makes it the pair's active one. The buttons create
 * or remove dictionaries and set or remove words through the current dictionary, and phoneme
 * suggestions wait for the current loader's PhonemeUpdateRequest.
 */
#include "DictionaryEditor.h"

#include "UserDictionary.h"
#include "UserDictionaryList.h"
#include "ui/InterfaceFont.h"
#include "ui/ModalDialogs.h"
#include "ui/ModalShow.h"

namespace
{
    // Item i of the language choice has id i + 1 and stands for languageIds[i]. The names are
    // shown translated, so getLanguage reads the choice back by id, not by text.
    const char* const languageNames[] = { "English", "Japanese", "Mandarin Chinese" };
    const char* const languageIds[] = { "english", "japanese", "mandarin" };
    // Index i is the one phoneme set offered for language i. These names go into the choice
    // untranslated, so getPhonemeSet can match them by text.
    const char* const phonemeSetNames[] = { "Arpabet", "Romaji", "XSAMPA" };
    const char* const phonemeSetIds[] = { "arpabet", "romaji", "xsampa" };

    void setUpLabel (juce::Label& label, const juce::String& name, const juce::String& text)
    {
        label.setName (name);
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font (15.0f, juce::Font::plain));
        label.setJustificationType (juce::Justification::centredLeft);
    }

    void setUpChoice (juce::ComboBox& choice, const juce::String& name)
    {
        choice.setName (name);
        choice.setEditableText (false);
        choice.setJustificationType (juce::Justification::centredLeft);
        // Nothing selected shows an empty box, and getCurrentDictionary then reads an empty name
        // and gives null.
        choice.setTextWhenNothingSelected ({});
        choice.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    }

    void setUpField (juce::TextEditor& field, const juce::String& name)
    {
        field.setName (name);
        field.setMultiLine (false);
        field.setReturnKeyStartsNewLine (false);
        field.setReadOnly (false);
        field.setScrollbarsShown (true);
        field.setCaretVisible (true);
        field.setPopupMenuEnabled (true);
    }
}

DictionaryEditor::DictionaryEditor()
{
    setUpLabel (languageLabel, "language label", TRANS ("Language"));
    setUpLabel (phonemeSetLabel, "phoneme set label", TRANS ("Phoneme Set"));
    setUpLabel (dictionaryLabel, "dictionary label", TRANS ("Dictionary"));
    setUpLabel (wordLabel, "word label", TRANS ("Word"));
    setUpLabel (phonemesLabel, "phonemes label", TRANS ("Phonemes"));
    // The labels sit in a fixed column 96 wide at x 8, with rows 32 apart; resized places the
    // controls from x 112 on the same rows.
    languageLabel.setBounds (8, 8, 96, 24);
    phonemeSetLabel.setBounds (8, 40, 96, 24);
    dictionaryLabel.setBounds (8, 72, 96, 24);

    setUpChoice (languageChoice, "language cbox");
    setUpChoice (phonemeSetChoice, "phoneme set cbox");
    setUpChoice (dictionaryChoice, "dictionary cbox");

    // Ids 1 to 3 are the indices of languageNames plus one, which getLanguage and the language
    // branch of comboBoxChanged rely on.
    for (int i = 0; i < 3; ++i)
        languageChoice.addItem (TRANS (languageNames[i]), i + 1);

    newButton.setName ("new dictionary button");
    removeDictionaryButton.setName ("remove dictionary button");
    setButton.setName ("set button");
    removeWordButton.setName ("remove button");
    newButton.setButtonText (TRANS ("New"));
    removeDictionaryButton.setButtonText (TRANS ("Remove"));
    setButton.setButtonText (TRANS ("Set"));
    removeWordButton.setButtonText (TRANS ("Remove"));

    setUpField (wordField, "word editor");
    setUpField (phonemesField, "phonemes editor");
    wordField.setFont (getInterfaceFontFor (*this));
    phonemesField.setFont (getInterfaceFontFor (*this));

    for (auto* c : std::initializer_list<juce::Component*> { &languageLabel, &languageChoice, &phonemeSetLabel,
                                                             &phonemeSetChoice, &dictionaryLabel, &dictionaryChoice,
                                                             &newButton, &removeDictionaryButton, &table, &wordLabel,
                                                             &phonemesLabel, &wordField, &phonemesField, &setButton,
                                                             &removeWordButton })
        addAndMakeVisible (c);

    languageChoice.addListener (this);
    phonemeSetChoice.addListener (this);
    dictionaryChoice.addListener (this);
    for (auto* b : { &newButton, &removeDictionaryButton, &setButton, &removeWordButton })
        b->addListener (this);
    wordField.addListener (this);
    table.setListener (this);

    setSize (400, 400);
}

DictionaryEditor::~DictionaryEditor()
{
    // The table stops calling back into the editor, and the loader is ended while the engine it
    // works on still exists.
    table.setListener (nullptr);
    loader.reset();
}

//==============================================================================
juce::String DictionaryEditor::getLanguage() const
{
    const auto id = languageChoice.getSelectedId();
    // Id 0 (nothing selected) or any id outside 1 to 3 gives "".
    return id >= 1 && id <= 3 ? juce::String (languageIds[id - 1]) : juce::String();
}

juce::String DictionaryEditor::getPhonemeSet() const
{
    const auto text = phonemeSetChoice.getText();

    for (int i = 0; i < 3; ++i)
        if (text == phonemeSetNames[i])
            return phonemeSetIds[i];

    return {};
}

UserDictionary* DictionaryEditor::getCurrentDictionary() const
{
    const auto count = dictionaryChoice.getNumItems();

    // After fillDictionaryChoice the last item is always "(none)", so selecting it gives null, and
    // so does an empty choice. With nothing selected the index is -1, and the empty text checked
    // below gives null instead.
    if (count == 0 || dictionaryChoice.getSelectedItemIndex() == count - 1)
        return nullptr;

    const auto language = getLanguage();
    const auto phonemeSet = getPhonemeSet();
    const auto name = dictionaryChoice.getText();

    if (language.isEmpty() || phonemeSet.isEmpty() || name.isEmpty())
        return nullptr;

    return UserDictionaryList::getOrOpen (language, phonemeSet, name);
}

//==============================================================================
void DictionaryEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void DictionaryEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    // For a 400 wide editor the dictionary choice spans x 112 to 248, New 256 to 320 and Remove
    // 328 to 392, leaving an 8 pixel margin. The table runs from y 104 to h - 72, above the word
    // row at h - 64 and the phonemes row at h - 32.
    languageChoice.setBounds (112, 8, w - 120, 24);
    phonemeSetChoice.setBounds (112, 40, w - 120, 24);
    dictionaryChoice.setBounds (112, 72, w - 264, 24);
    newButton.setBounds (w - 144, 72, 64, 24);
    removeDictionaryButton.setBounds (w - 72, 72, 64, 24);
    table.setBounds (8, 104, w - 16, h - 176);
    wordLabel.setBounds (8, h - 64, 88, 24);
    phonemesLabel.setBounds (8, h - 32, 88, 24);
    wordField.setBounds (104, h - 64, w - 184, 24);
    phonemesField.setBounds (104, h - 32, w - 184, 24);
    setButton.setBounds (w - 72, h - 32, 64, 24);
    removeWordButton.setBounds (w - 72, h - 64, 64, 24);
}

void DictionaryEditor::setTexts()
{
    // changeItemText needs an item with each id, so placeholders make sure ids 1 to 3 exist before
    // their texts are set.
    while (languageChoice.getNumItems() < 3)
        languageChoice.addItem ("...", languageChoice.getNumItems() + 1);

    for (int i = 0; i < 3; ++i)
        languageChoice.changeItemText (i + 1, TRANS (languageNames[i]));

    languageLabel.setText (TRANS ("Language"), juce::dontSendNotification);
    phonemeSetLabel.setText (TRANS ("Phoneme Set"), juce::dontSendNotification);
    dictionaryLabel.setText (TRANS ("Dictionary"), juce::dontSendNotification);
    wordLabel.setText (TRANS ("Word"), juce::dontSendNotification);
    phonemesLabel.setText (TRANS ("Phonemes"), juce::dontSendNotification);

    for (auto* c : { &languageChoice, &phonemeSetChoice, &dictionaryChoice })
        c->setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));

    newButton.setButtonText (TRANS ("New"));
    removeDictionaryButton.setButtonText (TRANS ("Remove"));
    setButton.setButtonText (TRANS ("Set"));
    removeWordButton.setButtonText (TRANS ("Remove"));
}

void DictionaryEditor::lookAndFeelChanged()
{
    setTexts();
    // setFont in the constructor only affects text typed afterwards, so the new font is also
    // applied to the text already in both fields.
    const auto font = getInterfaceFontFor (*this);
    wordField.applyFontToAllText (font);
    phonemesField.applyFontToAllText (font);
}

//==============================================================================
void DictionaryEditor::startLoader (const juce::String& language, const juce::String& phonemeSet)
{
    // The previous loader ends before the instance changes under it.
    loader.reset();
    // The new loader replaces the session, so the engine is not asked for phonemes again until
    // this loader's request arrives.
    sessionReady = false;
    engine.setLanguage (language, phonemeSet);
    // Raising the generation before the new loader starts makes any request posted under the old
    // number stale. For example, a request carrying 3 that arrives after the switch to generation
    // 4 is dropped by handleMessage.
    ++loaderGeneration;
    loader = std::make_unique<EngineLoader> (engine);
    loader->createOnly = true;
    loader->listener = this;
    loader->launch();
}

void DictionaryEditor::engineLoaded()
{
    // No engine work happens here. The message moves the session flag and the phonemes field onto
    // the message thread, tagged with the generation current at this moment.
    postMessage (new PhonemeUpdateRequest (loaderGeneration.load()));
}

void DictionaryEditor::handleMessage (const juce::Message& message)
{
    if (auto* request = dynamic_cast<const PhonemeUpdateRequest*> (&message))
    {
        // A request of a loader that was replaced meanwhile is stale.
        if (request->generation != loaderGeneration.load())
            return;

        sessionReady = true;
        // The field is filled at once for whatever word is already typed.
        updatePhonemes();
    }
}

void DictionaryEditor::updatePhonemes()
{
    // Until the loader's request arrives, typing leaves the phonemes field unchanged.
    if (! sessionReady)
        return;

    Note note;
    note.lyric = wordField.getText();
    // The engine instance consults the pair's active dictionary first. A word the active
    // dictionary holds therefore shows its stored phonemes, and any other word shows the engine's
    // own answer.
    const auto result = engine.phonemesForLyric (note);

    // The result lyric starts with a '.', which substring (1) drops, so ".p1 p2" shows as "p1 p2".
    // An empty result leaves the field as it was. A lyric of "-" or "+" comes back unchanged and
    // so shows as "".
    if (! result.isEmpty())
        phonemesField.setText (result.getFirst()->lyric.substring (1), juce::sendNotification);
}

void DictionaryEditor::wordSelected (juce::String word)
{
    // sendNotification runs textEditorTextChanged, so picking a row also refreshes the phonemes
    // field.
    wordField.setText (word, juce::sendNotification);
}

void DictionaryEditor::textEditorTextChanged (juce::TextEditor& field)
{
    if (&field == &wordField)
        updatePhonemes();
}

void DictionaryEditor::fillDictionaryChoice (const juce::String& language, const juce::String& phonemeSet,
                                             const juce::String& nameToSelect)
{
    // The list is cleared silently; any selection made below reports through its own async
    // notification.
    dictionaryChoice.clear (juce::dontSendNotification);
    int id = 0;

    // Ids count from 1 over the non-empty names only, so skipped empty names leave no gap.
    for (const auto& name : UserDictionary::namesFor (language, phonemeSet))
    {
        if (name.isEmpty())
            continue;

        dictionaryChoice.addItem (name, ++id);

        // The async notification reaches comboBoxChanged after this loop has finished, by which
        // time "(none)" has been added. getCurrentDictionary therefore sees the final item list.
        if (nameToSelect.isNotEmpty() && name == nameToSelect)
            dictionaryChoice.setSelectedId (id, juce::sendNotificationAsync);
    }

    // "(none)" always comes last, which getCurrentDictionary and the phoneme set branch below rely
    // on to find it.
    dictionaryChoice.addItem (TRANS ("(none)"), id + 1);
}

void DictionaryEditor::comboBoxChanged (juce::ComboBox* choice)
{
    // The pair is read before any branch changes the choices, so each branch works with the pair
    // chosen at the time of the event.
    const auto language = getLanguage();
    const auto phonemeSet = getPhonemeSet();

    if (choice == &languageChoice)
    {
        phonemeSetChoice.clear (juce::dontSendNotification);
        const auto id = languageChoice.getSelectedId();

        if (id >= 1 && id <= 3)
            phonemeSetChoice.addItem (phonemeSetNames[id - 1], 1);

        // The async notifications let the dictionary and phoneme set branches run afterwards on
        // the emptied choices.
        dictionaryChoice.clear (juce::sendNotificationAsync);
        phonemeSetChoice.setSelectedId (0, juce::sendNotificationAsync);
    }
    else if (choice == &phonemeSetChoice)
    {
        // The table is emptied first; the dictionary choice notification sent below fills it
        // again.
        table.setDictionary (nullptr);

        // Only a complete pair starts a loader and lists dictionaries; otherwise the dictionary
        // choice keeps its items.
        if (language.isNotEmpty() && phonemeSet.isNotEmpty())
        {
            startLoader (language, phonemeSet);
            fillDictionaryChoice (language, phonemeSet, {});
        }

        // The pair's stored active dictionary is selected again by name. If there is none, or no
        // item matches, the last item ("(none)") is selected, and its branch then clears the
        // active setting.
        const auto* active = UserDictionary::activeFor (language, phonemeSet);
        bool selected = false;

        if (active != nullptr)
        {
            for (int i = 0; i < dictionaryChoice.getNumItems(); ++i)
            {
                if (dictionaryChoice.getItemText (i) == active->name)
                {
                    dictionaryChoice.setSelectedItemIndex (i, juce::sendNotificationAsync);
                    selected = true;
                }
            }
        }

        if (! selected && dictionaryChoice.getNumItems() > 0)
            dictionaryChoice.setSelectedItemIndex (dictionaryChoice.getNumItems() - 1, juce::sendNotificationAsync);
    }
    else if (choice == &dictionaryChoice)
    {
        auto* dictionary = getCurrentDictionary();
        table.setDictionary (dictionary);
        // selectWord looks the typed word up in lower case, so the row of the word being edited
        // stays selected after a switch.
        table.selectWord (wordField.getText());

        // Choosing a dictionary makes it active for its pair, while "(none)" clears the pair's
        // active dictionary. The engine instance's syllable lookup then uses that dictionary or
        // none.
        if (dictionary != nullptr)
            dictionary->setActive();
        else if (language.isNotEmpty() && phonemeSet.isNotEmpty())
            UserDictionary::clearActive (language, phonemeSet);
    }
}

void DictionaryEditor::buttonClicked (juce::Button* button)
{
    // The current dictionary and the field texts are read once, before any dialog opens or
    // anything changes.
    auto* dictionary = getCurrentDictionary();
    const auto word = wordField.getText();
    const auto phonemes = phonemesField.getText();
    const auto language = getLanguage();
    const auto phonemeSet = getPhonemeSet();

    if (button == &newButton)
    {
        const auto name = askForDictionaryName();

        // Nothing changes when the name is empty or no dictionary opens under it. Otherwise the
        // refill selects the new name, and its async notification makes that dictionary active.
        if (name.isEmpty() || UserDictionaryList::getOrOpen (language, phonemeSet, name) == nullptr)
            return;

        fillDictionaryChoice (language, phonemeSet, name);
    }
    else if (button == &removeDictionaryButton)
    {
        if (dictionary == nullptr)
            return;

        auto box = ModalShow::createAlert (juce::MessageBoxIconType::QuestionIcon, TRANS ("Remove Dictionary"),
                                           TRANS ("Are you sure to delete the current dictionary?"),
                                           { { TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                             { TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey) } },
                                           this);

        // Any result other than 1 (the OK button, also bound to the return key) leaves the
        // dictionary in place.
        if (ModalShow::showAlert (*box) != 1)
            return;

        // The pair's active setting is cleared before the dictionary is removed. After that the
        // table is emptied and the choice refilled with nothing selected.
        UserDictionary::clearActive (dictionary->language, dictionary->phonemeSet);
        UserDictionaryList::remove (dictionary);
        table.setDictionary (nullptr);
        fillDictionaryChoice (language, phonemeSet, {});
    }
    else if (button == &setButton)
    {
        // Setting needs a dictionary and both texts. The table is then rebuilt from the dictionary
        // and the edited word is selected again.
        if (dictionary == nullptr || word.isEmpty() || phonemes.isEmpty())
            return;

        dictionary->setWord (word, phonemes);
        table.setDictionary (dictionary);
        table.selectWord (word);
    }
    else if (button == &removeWordButton)
    {
        // Removing also returns early unless a dictionary, a word and a phonemes text are all
        // present; the table is then rebuilt without the word.
        if (dictionary == nullptr || word.isEmpty() || phonemes.isEmpty())
            return;

        dictionary->removeWord (word);
        table.setDictionary (dictionary);
    }
}
