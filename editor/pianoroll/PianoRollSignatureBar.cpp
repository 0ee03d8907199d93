/*
 * Hit-tests, handles the mouse, edits through dialogs, undoes and paints for the signature bar.
 * Pixel x becomes ticks through the coordinator, and the time signature or tempo marker found
 * there changes only through the project's time-map calls. Each change is recorded with this bar
 * as the record's listener. Undo and redo return through apply, which checks that the state a step
 * acts on still exists before passing the record to modelSide, the project's own editing listener.
 * Painting walks bar lines from the first visible quarter and draws tempo labels from the
 * project's marker list.
 */
#include "pianoroll/PianoRollSignatureBar.h"
#include "model/EditHistory.h"
#include "panels/PianoRollLook.h"
#include "pixels/Pixels.h"
#include "pixels/SoftwareFills.h"
#include "ui/ModalDialogs.h"
#include "ui/ModalShow.h"

#include <cmath>
#include <limits>

namespace
{
// The state whose position or measure an undo (redo) step of the record acts
// on, and whether that step needs the marker or signature to be there
// (changes and removals); null for an unknown kind.
template <class Record>
auto stepTarget (const Record& r, bool redo, bool& needsExisting) -> decltype (&r.before)
{
    // Kinds outside the range from changed to removed give null, and apply then skips the record.
    if (r.kind < Record::changed || r.kind > Record::removed)
        return nullptr;

    // A change always needs its marker. An add needs it only when undone, because undo must find
    // the marker to take it out. A removal needs it only when redone, because redo removes it
    // again.
    needsExisting = r.kind == Record::changed || (r.kind == Record::added) != redo;

    // For a change, the state that must be in the model now is the one the step starts from:
    // before for redo, after for undo.
    if (r.kind == Record::changed)
        return redo ? &r.before : &r.after;

    return r.kind == Record::added ? &r.after : &r.before;
}
}

// modelSide exists exactly when a project is given, and project is set nowhere else, so every path
// that reaches modelSide has first checked project.
PianoRollSignatureBar::PianoRollSignatureBar (Coordinator& c, Project* p)
    : tempoMarkerDialog (showTempoMarkerDialog),
      timeSignatureDialog (showTimeSignatureDialog),
      coordinator (c), project (p),
      modelSide (p != nullptr ? std::make_unique<ProjectEditingListener> (*p) : nullptr)
{
}

PianoRollSignatureBar::~PianoRollSignatureBar() = default;

//==============================================================================
void PianoRollSignatureBar::recordTempoMarkerEdit (int kind, const TempoMarker& before, const TempoMarker& after)
{
    // Without a history the edit still happens in the project but cannot be undone.
    if (editHistory == nullptr)
        return;

    // The record names this bar as its listener, so undo and redo of it come back through
    // undoEditingRecord and redoEditingRecord.
    auto* r = new TempoMarkerEditingRecord (this);
    r->kind = kind;
    r->before = before;
    r->after = after;
    editHistory->add (r);
}

// Unlike recordTempoMarkerEdit, the kind comes last here.
void PianoRollSignatureBar::recordTimeSignatureEdit (const TimeSignature& before, const TimeSignature& after, int kind)
{
    if (editHistory == nullptr)
        return;

    auto* r = new TimeSignatureEditingRecord (this);
    r->kind = kind;
    r->before = before;
    r->after = after;
    editHistory->add (r);
}

juce::int64 PianoRollSignatureBar::ticksAt (int x) const noexcept
{
    // Pixels become quarters by dividing by pixelsPerQuarter and adding leftQuarter. With 20
    // pixels per quarter and leftQuarter 4, x 50 gives 6.5 quarters before conversion to ticks.
    return quartersToTicks ((double) x / coordinator.pixelsPerQuarter + coordinator.leftQuarter);
}

TempoMarker* PianoRollSignatureBar::findTempoMarkerAt (int x) const
{
    if (project == nullptr)
        return nullptr;

    // The project gives the marker in force at that tick. The test below keeps it only if x falls
    // within one quarter's width after the marker's own x.
    TempoMarker* m = project->getTempoMarkerAt (ticksAt (x));

    if (m == nullptr)
        return nullptr;

    // With the marker at quarter 6, leftQuarter 4 and 20 pixels per quarter, d is 40, so x from 40
    // to 59 hits it.
    const int d = truncateToPixels ((ticksToQuarters (m->position) - coordinator.leftQuarter) * coordinator.pixelsPerQuarter);
    return d <= x && (double) x < d + coordinator.pixelsPerQuarter ? m : nullptr;
}

TimeSignature* PianoRollSignatureBar::findTimeSignatureAt (int x, bool labelOnly, int* measure) const
{
    if (project == nullptr)
        return nullptr;

    const juce::int64 t = ticksAt (x);
    int m1 = 0;
    // r is the signature in force at t, and m1 is the measure number that findMeasureAt reports
    // for t.
    TimeSignature* r = project->findMeasureAt (t, nullptr, &m1);

    if (r == nullptr)
        return nullptr;

    const juce::int64 beat = ticksPerWholeNote / r->beatGranularity;
    const juce::int64 start = project->measureToTicks (m1 - 1);
    // w snaps t down to a whole number of beats after start. With beat 480 and start 1920, t 2500
    // gives 1920 + 580 − 100 = 2400.
    const juce::int64 w = start + ((t - start) - (t - start) % beat);

    bool onBarLine = false;
    int m2 = 0, m3 = 0;
    // The measure numbers at w and one beat later are compared below. A hit needs them to differ,
    // and the plain test also needs w to lie on a bar line.
    project->findMeasureAt (w, &onBarLine, &m2);
    project->findMeasureAt (w + beat, nullptr, &m3);

    if (measure != nullptr)
        *measure = m2;

    if (! labelOnly)
        return onBarLine && m2 != m3 ? r : nullptr;

    // For labelOnly, the signature must also be the one that starts at measure m2, not just one
    // still in force there.
    return project->findTimeSignatureAtMeasure (m2) == r && m2 != m3 ? r : nullptr;
}

juce::int64 PianoRollSignatureBar::roundTicksToQuarter (juce::int64 ticks) noexcept
{
    // Rounds to the nearest quarter, with halves going up. With 480 ticks per quarter, 719 becomes
    // 480 and 720 becomes 960.
    return ticksToNearestQuarter (ticks) * ticksPerQuarterNote;
}

juce::int64 PianoRollSignatureBar::ticksToNearestQuarter (juce::int64 ticks) noexcept
{
    // Integer division truncates toward zero, so negative ticks round toward zero rather than to
    // the nearest quarter.
    return (ticks + ticksPerQuarterNote / 2) / ticksPerQuarterNote;
}

juce::PopupMenu PianoRollSignatureBar::createDeleteMenu (bool enabled)
{
    juce::PopupMenu menu;
    // Id 1 is the value mouseDown compares the menu result against.
    menu.addItem (1, TRANS ("Delete"), enabled);
    return menu;
}

//==============================================================================
bool PianoRollSignatureBar::isUpperHalf (const juce::MouseEvent& e) const noexcept
{
    // The mouse-down position is used, so a drag never switches between the signature half and the
    // tempo half.
    return e.getMouseDownPosition().y < getHeight() / 2;
}

void PianoRollSignatureBar::mouseDown (const juce::MouseEvent& e)
{
    const int x = e.getMouseDownX();

    // The left button only reports the position to the listener, with stillPressed true. Drag and
    // mouseUp follow this press.
    if (e.mods.isLeftButtonDown())
    {
        if (listener != nullptr)
            listener->signatureBarClicked (coordinator.xToQuarters (x), true);

        return;
    }

    if (! e.mods.isRightButtonDown() || project == nullptr)
        return;

    if (isUpperHalf (e))
    {
        if (auto* s = findTimeSignatureAt (x, true))
        {
            // The item is disabled for the signature at measure 0, so the first signature cannot
            // be deleted.
            if (ModalShow::showMenu (createDeleteMenu (s->measure != 0), juce::PopupMenu::Options().withMousePosition()) == 1)
            {
                // The value is copied before removeTimeSignature is handed the pointer, and it is
                // recorded as both before and after.
                const TimeSignature copy = *s;
                recordTimeSignatureEdit (copy, copy, TimeSignatureEditingRecord::removed);
                project->removeTimeSignature (s);
                repaint();
            }
        }
    }
    else if (auto* m = findTempoMarkerAt (x))
    {
        // The marker at position 0 cannot be deleted, since its Delete item is disabled.
        if (ModalShow::showMenu (createDeleteMenu (m->position != 0), juce::PopupMenu::Options().withMousePosition()) == 1)
        {
            // Listener notification below reads copy, never m, because m has already been passed
            // to removeTempoMarker.
            const TempoMarker copy = *m;
            recordTempoMarkerEdit (TempoMarkerEditingRecord::removed, copy, copy);
            project->removeTempoMarker (m);
            repaint();

            if (listener != nullptr)
                listener->tempoChanged (copy.position);
        }
    }
}

void PianoRollSignatureBar::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown() && listener != nullptr)
        listener->signatureBarClicked ((double) e.x / coordinator.pixelsPerQuarter + coordinator.leftQuarter, true);
}

void PianoRollSignatureBar::mouseUp (const juce::MouseEvent& e)
{
    // mouseUp reports the last position with stillPressed false, which ends the press begun in
    // mouseDown.
    if (e.mods.isLeftButtonDown() && listener != nullptr)
        listener->signatureBarClicked ((double) e.x / coordinator.pixelsPerQuarter + coordinator.leftQuarter, false);
}

void PianoRollSignatureBar::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (project == nullptr)
        return;

    // Which half was double-clicked picks between a time signature and a tempo marker.
    if (isUpperHalf (e))
        editTimeSignatureAt (e.getMouseDownX());
    else
        editTempoMarkerAt (e.getMouseDownX());
}

void PianoRollSignatureBar::editTimeSignatureAt (int x)
{
    // An existing signature label under x is edited first. Only when there is none does the code
    // below offer to add one.
    if (auto* s = findTimeSignatureAt (x, true))
    {
        const TimeSignature before = *s;
        TimeSignature edited = before;

        if (timeSignatureDialog == nullptr || ! timeSignatureDialog (edited, false))
            return;

        // The meter changes under the time-map lock, never through the pointer.
        if (! project->setMeter (s, edited.beatPerMeasure, edited.beatGranularity))
            return;

        // The after state is read back from the project's object, after setMeter succeeds, so the
        // record holds what the model really has.
        recordTimeSignatureEdit (before, *s, TimeSignatureEditingRecord::changed);
        repaint();

        if (listener != nullptr)
            listener->markersRepaintRequested (s->measure);

        return;
    }

    int measure = 0;

    if (auto* r = findTimeSignatureAt (x, false, &measure))
    {
        // A new signature is offered at the measure found under x, prefilled with the meter
        // already in force there.
        TimeSignature added (measure, r->beatPerMeasure, r->beatGranularity);

        if (timeSignatureDialog == nullptr || ! timeSignatureDialog (added, true))
            return;

        // The measure is set again after the dialog, so the dialog cannot move the new signature
        // to another measure.
        added.measure = measure;

        if (! added.isValid())
            return;

        // An add is recorded with the same value as before and after, because stepTarget reads
        // after for adds.
        recordTimeSignatureEdit (added, added, TimeSignatureEditingRecord::added);
        project->addTimeSignature (new TimeSignature (added));
        repaint();

        if (listener != nullptr)
            listener->markersRepaintRequested (measure);
    }
}

void PianoRollSignatureBar::editTempoMarkerAt (int x)
{
    if (auto* m = findTempoMarkerAt (x))
    {
        const TempoMarker before = *m;
        TempoMarker edited = before;

        if (tempoMarkerDialog == nullptr || ! tempoMarkerDialog (edited, false))
            return;

        // The tempo changes under the time-map lock, never through the pointer.
        if (! project->setTempo (m, edited.beatPerMinute))
            return;

        recordTempoMarkerEdit (TempoMarkerEditingRecord::changed, before, *m);
        repaint();

        if (listener != nullptr)
            listener->tempoChanged (m->position);

        return;
    }

    const juce::int64 t = ticksAt (x);
    // A new marker sits on the quarter nearest x and is prefilled with the tempo in force at that
    // tick.
    TempoMarker added (roundTicksToQuarter (t), project->getTempoAt (t).beatPerMinute);

    if (tempoMarkerDialog == nullptr || ! tempoMarkerDialog (added, true))
        return;

    // The position is set again after the dialog, so the dialog can change only the tempo.
    added.position = roundTicksToQuarter (t);

    if (! added.isValid())
        return;

    // A marker already at that quarter takes the new tempo: recorded as a
    // change, so that undo gives its tempo back instead of removing it.
    if (auto* existing = findTempoMarkerAtPosition (added.position))
    {
        const TempoMarker before = *existing;

        if (! project->setTempo (existing, added.beatPerMinute))
            return;

        // The record's after is the dialog's value, which setTempo has just given the existing
        // marker.
        recordTempoMarkerEdit (TempoMarkerEditingRecord::changed, before, added);
    }
    else
    {
        recordTempoMarkerEdit (TempoMarkerEditingRecord::added, added, added);
        project->addTempoMarker (new TempoMarker (added));
    }

    repaint();

    if (listener != nullptr)
        listener->tempoChanged (added.position);
}

//==============================================================================
void PianoRollSignatureBar::undoEditingRecord (const EditingRecord& r) { apply (r, false); }
void PianoRollSignatureBar::redoEditingRecord (const EditingRecord& r) { apply (r, true); }

void PianoRollSignatureBar::apply (const EditingRecord& r, bool redo)
{
    if (project == nullptr)
        return;

    bool needsExisting = false;

    // The record type picks the branch. Any other kind of record is ignored.
    if (auto* t = dynamic_cast<const TempoMarkerEditingRecord*> (&r))
    {
        const TempoMarker* target = stepTarget (*t, redo, needsExisting);

        // Markers are looked up by exact position, so a marker moved since the record was made
        // counts as gone and the step is skipped.
        if (target == nullptr || (needsExisting && findTempoMarkerAtPosition (target->position) == nullptr))
            return;

        applyToModel (r, redo);

        if (listener != nullptr)
            listener->tempoChanged (t->kind == TempoMarkerEditingRecord::changed ? (redo ? t->after.position : t->before.position)
                                                                                  : target->position);
    }
    else if (auto* s = dynamic_cast<const TimeSignatureEditingRecord*> (&r))
    {
        const TimeSignature* target = stepTarget (*s, redo, needsExisting);

        // Signatures are looked up by the measure they start at.
        if (target == nullptr || (needsExisting && project->findTimeSignatureAtMeasure (target->measure) == nullptr))
            return;

        applyToModel (r, redo);

        if (listener != nullptr)
            listener->markersRepaintRequested (target->measure);
    }
}

// Returns through the project's own listener, then repaints. It is called only after apply has
// checked project, so modelSide is not null here.
void PianoRollSignatureBar::applyToModel (const EditingRecord& r, bool redo)
{
    if (redo)
        modelSide->redoEditingRecord (r);
    else
        modelSide->undoEditingRecord (r);

    repaint();
}

TempoMarker* PianoRollSignatureBar::findTempoMarkerAtPosition (juce::int64 position) const
{
    // Linear scan over the project's markers for an exact position match.
    for (int i = 0; i < project->getNumTempoMarkers(); ++i)
        if (auto* m = project->getTempoMarker (i); m != nullptr && m->position == position)
            return m;

    return nullptr;
}

//==============================================================================
void PianoRollSignatureBar::paint (juce::Graphics& g)
{
    PianoRollLook look (*this);
    const int w = getWidth(), h = getHeight();

    // As fillAll: the colour is not left selected.
    {
        // The saved state is restored at the end of the block, so the background colour does not
        // carry over into the drawing below.
        const juce::Graphics::ScopedSaveState saved (g);
        g.setColour (look.colour (ExtendedColourScheme::signatureBarBackground));
        fillRectBlended (g, g.getClipBounds());
    }

    g.setFont (look.interfaceFont());

    const double ppq = coordinator.pixelsPerQuarter;

    // Without a project, or when pixelsPerQuarter is zero, negative, NaN or infinite, only the
    // background is drawn.
    if (project == nullptr || ! (ppq > 0.0) || ! std::isfinite (ppq))
        return;

    const double q0 = coordinator.xToQuarters (0), q1 = coordinator.xToQuarters (w);
    // first truncates toward zero and last rounds up, so the visible span is always covered.
    const juce::int64 first = quartersToTicks (std::trunc (q0));
    const juce::int64 last = quartersToTicks (std::ceil (q1));
    // Each label may run four quarters wide.
    const int labelWidth = truncateToPixels (4.0 * ppq);

    // The bar lines on the grid of sixteenths of a quarter from the first
    // whole quarter in view, found one bar line after the other; a view far
    // out in time or zoomed out beyond reason ends after 2^20 steps of that
    // grid, or at the end of the tick range.
    constexpr juce::int64 step = ticksPerSixteenthQuarter;
    constexpr juce::int64 mostSteps = 1 << 20;
    constexpr juce::int64 maxTicks = std::numeric_limits<juce::int64>::max();
    // Keeps phase in 0 to step − 1 even when first is negative. With first −5 and step 4, the
    // result is (−1 + 4) % 4 = 3.
    const juce::int64 phase = ((first % step) + step) % step;   // bar lines are never negative
    juce::int64 limit = last;

    // The cap is applied only when first + (mostSteps − 1) * step cannot overflow. Otherwise last
    // alone bounds the loop.
    if (first <= maxTicks - (mostSteps - 1) * step)
        limit = juce::jmin (last, first + (mostSteps - 1) * step);

    for (juce::int64 t = first; t <= limit;)
    {
        bool onBarLine = false;
        int m = 0;
        project->findMeasureAt (t, &onBarLine, &m);
        // On a bar line, t itself is the bar. Otherwise measureToTicks(m) gives the bar that the
        // loop moves on to.
        const juce::int64 bar = onBarLine ? t : project->measureToTicks (m);

        // A measure number beyond the int range comes back clamped.
        if (bar < t || bar > limit)
            break;

        // Only bar lines on the sixteenth-quarter grid that started at first are drawn.
        if (bar % step == phase)
        {
            TimeSignature* s = project->findMeasureAt (bar, &onBarLine, &m);

            if (s != nullptr && onBarLine)
            {
                const int x = truncateToPixels (coordinator.ticksToX (bar));
                // The label shows m + 1, widened to int64 so the addition cannot overflow. The
                // meter is added only where a signature starts at that measure.
                juce::String text = "  " + juce::String ((juce::int64) m + 1);

                if (project->findTimeSignatureAtMeasure (m) == s)
                    text << ": " << s->beatPerMeasure << "/" << s->beatGranularity;

                g.setColour (juce::Colours::white);
                labels.drawText (g, text, { x, 0, labelWidth, h / 2 }, juce::Justification::centredLeft);
                g.drawVerticalLine (x, 0.0f, (float) h);
            }
        }

        // Stopping at the largest tick keeps bar + 1 from overflowing.
        if (bar == maxTicks)
            break;

        t = bar + 1;
    }

    // Tempo markers inside the ticks of the view's two edges get labels in the lower half, each
    // starting at its marker's x.
    const juce::int64 begin = coordinator.xToTicks (0, false), end = coordinator.xToTicks (w, false);

    for (const auto& marker : project->getTempoMarkers())
    {
        if (marker.position < begin || marker.position > end)
            continue;

        const int x = truncateToPixels (coordinator.ticksToX (marker.position));
        labels.drawText (g, "  " + juce::String (marker.beatPerMinute) + " BPM", { x, h / 2, labelWidth, h / 2 },
                         juce::Justification::centredLeft);
    }
}
