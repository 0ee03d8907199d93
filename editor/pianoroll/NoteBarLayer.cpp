#include "pianoroll/NoteBarLayer.h"

#include "pianoroll/NoteBar.h"

#include <algorithm>
#include <numeric>

NoteBarLayer::NoteBarLayer()
{
    // Presses beside the bars reach the note area.
    setInterceptsMouseClicks (false, true);
    setAlpha (0.0f);
}

NoteBarLayer::~NoteBarLayer() = default;

NoteBarLayer::Painter::Painter (NoteBarLayer& l)
    : layer (l)
{
    setInterceptsMouseClicks (false, false);
}

void NoteBarLayer::Painter::paint (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();

    // The bars JUCE would paint (the visible children meeting the clip; the
    // bars are unclipped), in the layer's order: a pressed bar is brought to
    // the front.
    items.clear();
    int tallest = 0;

    for (int i = 0; i < layer.getNumChildComponents(); ++i)
    {
        auto* child = layer.getChildComponent (i);

        if (! child->isVisible() || ! clip.intersects (child->getBounds()))
            continue;

        items.push_back ({ child->getY(), i, static_cast<NoteBar*> (child) });
        tallest = juce::jmax (tallest, child->getHeight());
    }

    // Row by row, each row in the layer's order (a counting sort by top
    // edge keeps it). Bars of different rows meet only when two top edges
    // lie closer than the tallest bar; then the layer's order is kept
    // throughout.
    const auto [low, high] = std::minmax_element (items.begin(), items.end(), [] (const Item& a, const Item& b) { return a.y < b.y; });

    if (! items.empty() && (juce::int64) high->y - low->y < (1 << 16))
    {
        const int top = low->y;
        rowStarts.assign ((size_t) (high->y - top) + 2, 0);

        for (const auto& item : items)
            ++rowStarts[(size_t) (item.y - top) + 1];

        bool rowsApart = true;
        int lastRow = -1;

        for (size_t r = 1; r < rowStarts.size(); ++r)
        {
            if (rowStarts[r] == 0)
                continue;

            if (lastRow >= 0 && (int) r - lastRow < tallest)
                rowsApart = false;

            lastRow = (int) r;
        }

        if (rowsApart)
        {
            std::partial_sum (rowStarts.begin(), rowStarts.end(), rowStarts.begin());
            sorted.resize (items.size());

            for (const auto& item : items)
                sorted[(size_t) rowStarts[(size_t) (item.y - top)]++] = item;

            items.swap (sorted);
        }
    }

    const NoteBar::PaintLook look (*this);

    for (const auto& item : items)
    {
        NoteBar* bar = item.bar;

        if (bar->getNumChildComponents() == 0 && bar->getAlpha() == 1.0f)
        {
            bar->paintAt (g, look, bar->getPosition());
        }
        else
        {
            // As JUCE paints an unclipped child.
            const juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (bar->getPosition());
            bar->paintEntireComponent (g, false);
        }
    }
}
