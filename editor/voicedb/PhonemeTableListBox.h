#pragma once

#include "PhonemeTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The phoneme viewer's table: one row per phoneme of a phoneme table file
// (columns "Phoneme", "Category" and "Examples", each sortable), with the
// sounding parts of the examples underlined. It is its own model. Message
// thread only.
class PhonemeTableListBox : public juce::TableListBox,
                            public juce::TableListBoxModel
{
public:
    PhonemeTableListBox();
    ~PhonemeTableListBox() override;

    // Replaces the rows by the pair's table (PhonemeTable::read), sorted by
    // phoneme; no rows when there is none. The header's sort mark stays.
    void loadTable (const juce::String& language, const juce::String& phonemeSet);

    // The rows in display order.
    const juce::Array<PhonemeRow>& getSortedRows() const noexcept { return sortedRows; }

    void lookAndFeelChanged() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;

private:
    void setColumnTitles();

    juce::Array<PhonemeRow> rows;        // file order
    juce::Array<PhonemeRow> sortedRows;  // display order

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhonemeTableListBox)
};
