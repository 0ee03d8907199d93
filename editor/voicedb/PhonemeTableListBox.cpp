/*
 * Shows a phoneme table as a sortable three-column table that is its own model. loadTable reads
 * the rows once and keeps them in file order, and every sort starts again from that copy into
 * sortedRows, which getNumRows and paintCell read by row number. Cells are drawn directly, with no
 * child components.
 */
#include "PhonemeTableListBox.h"

#include "ui/InterfaceFont.h"

PhonemeTableListBox::PhonemeTableListBox()
    : juce::TableListBox ("phoneme table", this)
{
    // The column ids 1 to 3 are the ones PhonemeTable::compare takes, so sortOrderChanged can pass
    // the clicked id on unchanged; each column has a minimum width of 50 and no maximum.
    auto& columns = getHeader();
    const int columnFlags = juce::TableHeaderComponent::defaultFlags;
    columns.addColumn (TRANS ("Phoneme"), 1, 80, 50, -1, columnFlags);
    columns.addColumn (TRANS ("Category"), 2, 100, 50, -1, columnFlags);
    columns.addColumn (TRANS ("Examples"), 3, 200, 50, -1, columnFlags);
    columns.setStretchToFitActive (true);
    columns.setPopupMenuActive (false);
    setRowSelectedOnMouseDown (true);
}

PhonemeTableListBox::~PhonemeTableListBox()
{
    // Detaches the model before the bases are torn down, so the list box no longer refers to this
    // object's model part while it is destroyed.
    setModel (nullptr);
}

void PhonemeTableListBox::loadTable (const juce::String& language, const juce::String& phonemeSet)
{
    rows = PhonemeTable::read (language, phonemeSet);
    // The copy is sorted so that rows stays in file order for later re-sorts; column 0 sorts by
    // phoneme, ascending.
    sortedRows = rows;
    PhonemeTable::sort (sortedRows, 0, 1);
    updateContent();
    repaint();
}

void PhonemeTableListBox::setColumnTitles()
{
    auto& columns = getHeader();
    columns.setColumnName (1, TRANS ("Phoneme"));
    columns.setColumnName (2, TRANS ("Category"));
    columns.setColumnName (3, TRANS ("Examples"));
}

void PhonemeTableListBox::lookAndFeelChanged()
{
    juce::TableListBox::lookAndFeelChanged();
    // The titles are set again after the base has handled the change.
    setColumnTitles();
}

int PhonemeTableListBox::getNumRows()
{
    return sortedRows.size();
}

void PhonemeTableListBox::paintRowBackground (juce::Graphics& g, int, int, int, bool rowIsSelected)
{
    g.fillAll (findColour (juce::ListBox::backgroundColourId));

    if (rowIsSelected)
        g.fillAll (juce::Colour (0x10ffffff));
}

void PhonemeTableListBox::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    // Row numbers outside the current rows can arrive, for example after a reload with fewer rows;
    // they draw nothing.
    if (! juce::isPositiveAndBelow (rowNumber, sortedRows.size()))
        return;

    const auto& row = sortedRows.getReference (rowNumber);
    const auto text = columnId == 1 ? row.phoneme : columnId == 2 ? row.category : columnId == 3 ? row.examples
                                                                                                 : juce::String();
    const auto font = getInterfaceFontFor (*this);
    const auto colour = findColour (juce::Label::textColourId);
    const juce::Rectangle<int> area (2, 0, width - 2, height);

    if (columnId == 3)
    {
        juce::AttributedString attributed;
        attributed.setJustification (juce::Justification::centredLeft);
        const auto pieces = PhonemeTable::splitExamples (text);

        // Odd pieces are underlined: "f*a*ther" splits into "f", "a", "ther", so only "a" is
        // underlined.
        for (int i = 0; i < pieces.size(); ++i)
            attributed.append (pieces[i], font.withStyle ((i % 2) != 0 ? juce::Font::underlined : juce::Font::plain),
                               colour);

        attributed.draw (g, area.toFloat());
        return;
    }

    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, columnId == 1 ? juce::Justification::centred : juce::Justification::centredLeft, true);
}

juce::Component* PhonemeTableListBox::refreshComponentForCell (int, int, bool, juce::Component* existing)
{
    // No cell uses a component, so there is never an existing one to update.
    jassert (existing == nullptr);
    juce::ignoreUnused (existing);
    return nullptr;
}

void PhonemeTableListBox::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    // Column 0 means no sort column, and the current order is kept.
    if (newSortColumnId == 0)
        return;

    sortedRows = rows;
    PhonemeTable::sort (sortedRows, newSortColumnId, isForwards ? 1 : -1);
    updateContent();
    repaint();
}
