#pragma once

#include "DictionaryListBox.h"
#include "EngineInstance.h"
#include "EngineLoader.h"

#include <atomic>
#include <memory>

class UserDictionary;

// Asks the dictionary editor to fill its phonemes field: posted by the
// editor to itself once a loader has made its session. generation tells
// which loader it comes from.
struct PhonemeUpdateRequest : public juce::Message
{
    explicit PhonemeUpdateRequest (int g) : generation (g) {}
    const int generation;
};

// The content of the "Dictionary Editor" window: the user picks a language
// and a phoneme set, picks, creates or removes a user dictionary of that
// pair (picking one makes it the pair's active dictionary, "(none)" clears
// it), sees its entries and sets or removes words. While a word is typed,
// the phonemes field shows what the editor's own engine instance makes of
// it, so that an entry can start from the engine's answer.
//
// The engine instance gets a new session on a loader thread at each choice
// of a phoneme set; the editor asks it for phonemes only after that loader
// has finished (its PhonemeUpdateRequest has arrived), never while one runs.
// Everything else runs on the message thread.
class DictionaryEditor : public juce::Component,
                         public juce::MessageListener,
                         public EngineLoader::Listener,
                         public DictionaryListBox::Listener,
                         public juce::TextEditor::Listener,
                         public juce::ComboBox::Listener,
                         public juce::Button::Listener
{
public:
    DictionaryEditor();
    ~DictionaryEditor() override;

    // The engine identifiers of the chosen language and phoneme set ("" when
    // none is chosen).
    juce::String getLanguage() const;
    juce::String getPhonemeSet() const;
    // The dictionary the dictionary choice shows, or null (nothing chosen,
    // "(none)", or no usable pair).
    UserDictionary* getCurrentDictionary() const;
    // Whether the engine instance has a session the editor may ask.
    bool isSessionReady() const noexcept { return sessionReady; }
    EngineInstance& getEngine() noexcept { return engine; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    void handleMessage (const juce::Message&) override;
    void engineLoaded() override;
    void wordSelected (juce::String word) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;

private:
    void updatePhonemes();
    void startLoader (const juce::String& language, const juce::String& phonemeSet);
    // Fills the dictionary choice with the pair's names and "(none)".
    void fillDictionaryChoice (const juce::String& language, const juce::String& phonemeSet,
                               const juce::String& nameToSelect);
    void setTexts();

    // Destroyed last: the engine after its loader, both after the children.
    EngineInstance engine;
    std::unique_ptr<EngineLoader> loader;
    std::atomic<int> loaderGeneration { 0 };
    bool sessionReady = false;
    // Made here, on the message thread, so that the loader thread's post
    // finds the weak reference made.
    const juce::WeakReference<juce::MessageListener> selfReference { this };

    juce::Label languageLabel, phonemeSetLabel, dictionaryLabel, wordLabel, phonemesLabel;
    juce::ComboBox languageChoice, phonemeSetChoice, dictionaryChoice;
    juce::TextButton newButton, removeDictionaryButton, setButton, removeWordButton;
    DictionaryListBox table;
    juce::TextEditor wordField, phonemesField;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DictionaryEditor)
};
