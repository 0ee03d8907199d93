/*
 * Shows a user dictionary as a table it paints itself. setDictionary copies the entries into two
 * parallel arrays sorted by word. The model callbacks draw each cell from those arrays by row and
 * column id, and selection changes report the row's word to the listener.
 */
#include "DictionaryListBox.h"

#include "UserDictionary.h"
#include "ui/InterfaceFont.h"

#include <algorithm>
#include <numeric>
#include <vector>

DictionaryListBox::DictionaryListBox()
    : juce::TableListBox ("dictionary listbox", this)
{
    auto& columns = getHeader();
    const int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                      | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    // Column id 1 holds words and id 2 pronunciations, and paintCell picks the array by that id.
    // Widths start at 100 and 200, with a minimum of 30 and no maximum (-1).
    columns.addColumn (TRANS ("Word"), 1, 100, 30, -1, columnFlags);
    columns.addColumn (TRANS ("Pronunciation"), 2, 200, 30, -1, columnFlags);
    columns.setStretchToFitActive (true);
    columns.setPopupMenuActive (false);
}

DictionaryListBox::~DictionaryListBox()
{
    // The TableListBoxModel base is destroyed before the TableListBox base, so the box drops its
    // model first.
    setModel (nullptr);
}

void DictionaryListBox::setDictionary (UserDictionary* dictionary)
{
    words.clear();
    pronunciations.clear();

    if (dictionary != nullptr)
    {
        const auto entries = dictionary->getAllEntries();
        const auto& keys = entries.getAllKeys();
        const auto& values = entries.getAllValues();
        // Indices are sorted rather than the strings, so that each pronunciation stays paired with
        // its word. For example, keys {"b", "a", "c"} give order {1, 0, 2}.
        std::vector<int> order ((size_t) keys.size());
        std::iota (order.begin(), order.end(), 0);
        std::sort (order.begin(), order.end(), [&keys] (int a, int b) { return keys[a].compare (keys[b]) < 0; });

        for (auto i : order)
        {
            words.add (keys[i]);
            pronunciations.add (values[i]);
        }
    }

    updateContent();
    repaint();
}

void DictionaryListBox::selectWord (const juce::String& word)
{
    const auto row = words.indexOf (word.toLowerCase());

    if (row >= 0)
    {
        selectRow (row);
        scrollToEnsureRowIsOnscreen (row);
    }
}

void DictionaryListBox::setColumnTitles()
{
    getHeader().setColumnName (1, TRANS ("Word"));
    getHeader().setColumnName (2, TRANS ("Pronunciation"));
}

void DictionaryListBox::lookAndFeelChanged()
{
    juce::TableListBox::lookAndFeelChanged();
    setColumnTitles();
}

int DictionaryListBox::getNumRows()
{
    return words.size();
}

void DictionaryListBox::paintRowBackground (juce::Graphics& g, int, int, int, bool rowIsSelected)
{
    g.fillAll (findColour (juce::ListBox::backgroundColourId));

    // A faint translucent white over the background marks the selected row.
    if (rowIsSelected)
        g.fillAll (juce::Colour (0x10ffffff));
}

void DictionaryListBox::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    // A row number outside the arrays draws nothing.
    if (! juce::isPositiveAndBelow (rowNumber, words.size()))
        return;

    g.setFont (getInterfaceFontFor (*this));
    g.setColour (findColour (juce::Label::textColourId));
    g.drawText (columnId == 1 ? words[rowNumber] : pronunciations[rowNumber], 2, 0, width - 2, height,
                juce::Justification::centredLeft, true);
}

juce::Component* DictionaryListBox::refreshComponentForCell (int, int, bool, juce::Component* existing)
{
    // No cell has a component; every cell is drawn by paintCell.
    jassert (existing == nullptr);
    juce::ignoreUnused (existing);
    return nullptr;
}

void DictionaryListBox::selectedRowsChanged (int)
{
    if (listener == nullptr)
        return;

    const auto row = getSelectedRow();
    // With no selection getSelectedRow gives -1, which is reported as "".
    listener->wordSelected (juce::isPositiveAndBelow (row, words.size()) ? words[row] : juce::String());
}
