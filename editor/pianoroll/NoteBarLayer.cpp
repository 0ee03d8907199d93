#include "pianoroll/NoteBarLayer.h"

#include "pianoroll/NoteBar.h"

#include <algorithm>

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

    // Row by row, each row in the layer's order. Bars of different rows meet
    // only when two top edges lie closer than the tallest bar; then the
    // layer's order is kept throughout.
    const auto byRow = [] (const Item& a, const Item& b) { return a.y != b.y ? a.y < b.y : a.order < b.order; };

    if (! std::is_sorted (items.begin(), items.end(), byRow))
    {
        auto sorted = items;
        std::sort (sorted.begin(), sorted.end(), byRow);

        const auto close = std::adjacent_find (sorted.begin(), sorted.end(), [tallest] (const Item& a, const Item& b)
        {
            return a.y != b.y && b.y - a.y < tallest;
        });

        if (close == sorted.end())
            items.swap (sorted);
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
