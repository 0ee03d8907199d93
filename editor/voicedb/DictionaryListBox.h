#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class UserDictionary;

// The entries of a user dictionary as a two-column table ("Word",
// "Pronunciation") in code-point order of the words. It is its own model and
// tells its listener which word the user selected. Message thread only.
class DictionaryListBox : public juce::TableListBox,
                          public juce::TableListBoxModel
{
public:
    struct Listener
    {
        // The selected row's word, or "" when no row is selected.
        virtual void wordSelected (juce::String /*word*/) {}

    protected:
        ~Listener() = default;
    };

    DictionaryListBox();
    ~DictionaryListBox() override;

    void setListener (Listener* l) noexcept { listener = l; }

    // Shows the dictionary's entries (none for null).
    void setDictionary (UserDictionary* dictionary);
    // Selects (and scrolls to) the row whose word is word in lower case;
    // nothing when there is none.
    void selectWord (const juce::String& word);

    // The shown entries: words and their pronunciations, in display order.
    const juce::StringArray& getWords() const noexcept { return words; }
    const juce::StringArray& getPronunciations() const noexcept { return pronunciations; }

    void lookAndFeelChanged() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
    void selectedRowsChanged (int lastRowSelected) override;

private:
    void setColumnTitles();

    Listener* listener = nullptr;
    juce::StringArray words;
    juce::StringArray pronunciations;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DictionaryListBox)
};
