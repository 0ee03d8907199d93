/*
 * Keeps the owned undo list and its cursor. add splices a record in at the cursor and drops what
 * followed. undo and redo move the cursor over one record or one bracketed group, calling each
 * data record's listener on the way. Each record's serial serves as the state compared with the
 * save point.
 */
#include "EditHistory.h"

int EditHistory::add (EditingRecord* record)
{
    if (record == nullptr)
        return records.size();

    // Serials start at 1, so 0 can stand for the empty applied state at cursor 0.
    record->serial = nextSerial++;
    records.insert (cursor, record);
    ++cursor;

    // The former redo tail follows the new record.
    truncate();
    notify();
    return records.size();
}

int EditHistory::addGroupMarker (EditingRecord::Listener* listener, bool begin)
{
    return add (new EditingRecord (begin ? EditingRecord::groupBegin : EditingRecord::groupEnd, listener));
}

void EditHistory::collapseEmptyGroup()
{
    const int n = records.size();

    // A begin marker directly followed by its end marker encloses no edit and is dropped with it,
    // so an empty group leaves no undo step.
    if (n > 1 && records.getUnchecked (n - 1)->type == EditingRecord::groupEnd
              && records.getUnchecked (n - 2)->type == EditingRecord::groupBegin)
    {
        records.removeLast (2, true);
        cursor = juce::jmax (0, cursor - 2);

        if (records.isEmpty())
            records.clear (true);
    }
}

int EditHistory::undo()
{
    if (cursor > 0)
    {
        auto* r = records.getUnchecked (cursor - 1);
        --cursor;

        if (r->type == EditingRecord::dataRecord)
        {
            if (r->listener != nullptr)
                r->listener->undoEditingRecord (*r);
        }
        else
        {
            // Reached on an end marker: undoes the data records back to the begin marker and steps
            // over it too; with [B, d1, d2, E] and cursor 4, d2 then d1 are undone and the cursor
            // ends at 0.
            while (cursor > 0)
            {
                auto* g = records.getUnchecked (cursor - 1);

                if (g->type != EditingRecord::dataRecord)
                {
                    --cursor;
                    break;
                }

                if (g->listener != nullptr)
                    g->listener->undoEditingRecord (*g);

                --cursor;
            }
        }
    }

    notify();
    return cursor;
}

int EditHistory::redo()
{
    const int n = records.size();

    if (cursor < n)
    {
        auto* r = records.getUnchecked (cursor);
        ++cursor;

        if (r->type == EditingRecord::dataRecord)
        {
            if (r->listener != nullptr)
                r->listener->redoEditingRecord (*r);
        }
        else
        {
            while (cursor < n)
            {
                auto* g = records.getUnchecked (cursor);

                if (g->type != EditingRecord::dataRecord)
                {
                    ++cursor;
                    break;
                }

                if (g->listener != nullptr)
                    g->listener->redoEditingRecord (*g);

                ++cursor;
            }
        }
    }

    notify();
    return cursor;
}

void EditHistory::truncate()
{
    records.removeLast (records.size() - cursor, true);
    collapseEmptyGroup();
}

void EditHistory::clear()
{
    records.clear (true);
    cursor = 0;
    savedState = 0;
}

juce::uint64 EditHistory::currentState() const noexcept
{
    return cursor > 0 ? records.getUnchecked (cursor - 1)->serial : 0;
}

void EditHistory::notify()
{
    const int n = records.size();

    for (int i = juce::jmax (0, n - 10); i < n; ++i)
        records.getUnchecked (i)->historyChanged();
}
