#include <gtest/gtest.h>

#include "model/EditHistory.h"

#include <string>
#include <vector>

namespace EditHistoryTest_cpp
{

namespace
{
    // Logs "u<id>" and "r<id>" for the records it receives.
    struct LoggingListener : EditingRecord::Listener
    {
        std::vector<std::string> log;

        void undoEditingRecord (const EditingRecord& r) override { log.push_back ("u" + id (r)); }
        void redoEditingRecord (const EditingRecord& r) override { log.push_back ("r" + id (r)); }

        static std::string id (const EditingRecord& r);
    };

    // A data record with a name and a count of its notifications.
    struct TestRecord : EditingRecord
    {
        TestRecord (EditingRecord::Listener* l, std::string n, std::vector<std::string>* changedLog = nullptr)
            : EditingRecord (dataRecord, l), name (std::move (n)), changed (changedLog) {}

        void historyChanged() override
        {
            if (changed != nullptr)
                changed->push_back (name);
        }

        std::string name;
        std::vector<std::string>* changed;
    };

    std::string LoggingListener::id (const EditingRecord& r)
    {
        auto* t = dynamic_cast<const TestRecord*> (&r);
        return t != nullptr ? t->name : "?";
    }

    std::string joined (const std::vector<std::string>& v)
    {
        std::string s;
        for (const auto& x : v)
            s += (s.empty() ? "" : " ") + x;
        return s;
    }

    // Runs a script of operations on a fresh history: "a" adds a record named
    // by the letter, "[" and "]" add group markers, "<" undoes, ">" redoes,
    // "t" truncates. Gives the listener log, the cursor and the size.
    struct Outcome { std::string log; int cursor; int size; };

    Outcome run (const std::string& script)
    {
        EditHistory h;
        LoggingListener l;

        for (char c : script)
        {
            if (c == '[' || c == ']') h.addGroupMarker (&l, c == '[');
            else if (c == '<')        h.undo();
            else if (c == '>')        h.redo();
            else if (c == 't')        h.truncate();
            else                      h.add (new TestRecord (&l, std::string (1, c)));
        }

        return { joined (l.log), h.getCursor(), h.size() };
    }
}

TEST (EditHistory, UndoRedoAndGroups)
{
    struct Case { const char* script; const char* log; int cursor; int size; };
    const Case cases[] = {
        { "", "", 0, 0 },
        { "<>", "", 0, 0 },                         // at both ends: nothing
        { "abc", "", 3, 3 },
        { "abc<<", "uc ub", 1, 3 },
        { "abc<<>", "uc ub rb", 2, 3 },
        { "abc>", "", 3, 3 },
        { "abcde<<f", "ue ud", 4, 4 },              // the redo tail is dropped
        { "abcde<<f>", "ue ud", 4, 4 },
        { "a[]", "", 1, 1 },                        // an empty group leaves no trace
        { "[]", "", 0, 0 },
        { "a[bcd]<", "ud uc ub", 1, 6 },            // newest first, cursor on the begin marker
        { "a[bcd]<>", "ud uc ub rb rc rd", 6, 6 },  // oldest first, cursor after the end marker
        { "a[bcd]<<", "ud uc ub ua", 0, 6 },
        { "a[bcd]<<>>", "ud uc ub ua ra rb rc rd", 6, 6 },
        { "a[bc]d[ef]<<", "uf ue ud", 5, 10 },
        { "a[bc]<e", "uc ub", 2, 2 },               // a new record replaces the undone group
        { "a[b", "", 3, 3 },                        // an open group undoes back to its marker
        { "a[b<", "ub", 2, 3 },
        { "a[b<<", "ub ua", 0, 3 },                 // from a lone marker the walk goes on to the next one
        { "ab[]c", "", 3, 3 },
        { "abc<<t", "uc ub", 1, 1 },
        { "a[b<t", "ub", 2, 2 },
        { "a[b]<[t", "ub", 2, 2 },
    };

    for (const auto& c : cases)
    {
        const auto o = run (c.script);
        EXPECT_EQ (o.log, c.log) << c.script;
        EXPECT_EQ (o.cursor, c.cursor) << c.script;
        EXPECT_EQ (o.size, c.size) << c.script;
    }
}

TEST (EditHistory, NullListenerIsSteppedOver)
{
    EditHistory h;
    LoggingListener l;
    h.add (new TestRecord (&l, "a"));
    h.add (new TestRecord (nullptr, "b"));
    h.addGroupMarker (nullptr, true);
    h.add (new TestRecord (nullptr, "c"));
    h.add (new TestRecord (&l, "d"));
    h.addGroupMarker (nullptr, false);

    EXPECT_EQ (h.undo(), 2);
    EXPECT_EQ (h.undo(), 1);
    EXPECT_EQ (h.undo(), 0);
    EXPECT_EQ (h.redo(), 1);
    EXPECT_EQ (h.redo(), 2);
    EXPECT_EQ (h.redo(), 6);
    EXPECT_EQ (joined (l.log), "ud ua ra rd");
}

TEST (EditHistory, NewestTenRecordsAreNotified)
{
    EditHistory h;
    std::vector<std::string> changed;

    for (int i = 0; i < 25; ++i)
        h.add (new TestRecord (nullptr, std::to_string (i), &changed));

    auto expectNewestTen = [&] (const char* what)
    {
        EXPECT_EQ (joined (changed), "15 16 17 18 19 20 21 22 23 24") << what;
        changed.clear();
    };

    changed.clear();
    h.undo();
    expectNewestTen ("undo");
    h.redo();
    expectNewestTen ("redo");
    h.redo();  // at the end: still notified
    expectNewestTen ("redo at the end");

    h.undo();
    changed.clear();
    h.add (new TestRecord (nullptr, "x", &changed));
    EXPECT_EQ (joined (changed), "15 16 17 18 19 20 21 22 23 x");
}

TEST (EditHistory, SavePointFollowsTheSavedRecords)
{
    // Save at 5, then each script step; after each step: unsaved or not.
    struct Case { const char* script; const char* unsaved; };
    const Case cases[] = {
        { "<", "1" },        // the document differs from the file
        { "<>", "10" },      // back at the saved state
        { "<f", "11" },      // a new edit at 4 gives cursor 5 again, yet differs
        { "f", "1" },
        { "f<", "10" },
        { "[]", "0" },       // an empty group changes nothing
        { "<<>>", "1110" },
        { "<f<", "111" },    // the saved record is gone: never saved again
    };

    for (const auto& c : cases)
    {
        EditHistory h;
        for (char r : std::string ("abcde"))
            h.add (new TestRecord (nullptr, std::string (1, r)));

        h.markSaved();
        EXPECT_FALSE (h.hasUnsavedChanges());
        std::string unsaved;

        for (char op : std::string (c.script))
        {
            if (op == '<')                   h.undo();
            else if (op == '>')              h.redo();
            else if (op == '[' || op == ']') h.addGroupMarker (nullptr, op == '[');
            else                             h.add (new TestRecord (nullptr, std::string (1, op)));

            if (op != '[')
                unsaved += h.hasUnsavedChanges() ? '1' : '0';
        }

        EXPECT_EQ (unsaved, c.unsaved) << c.script;
    }
}

TEST (EditHistory, SavePointOfNewAndImportedDocuments)
{
    EditHistory h;
    EXPECT_FALSE (h.hasUnsavedChanges());  // a new document
    h.add (new TestRecord (nullptr, "a"));
    EXPECT_TRUE (h.hasUnsavedChanges());
    h.undo();
    EXPECT_FALSE (h.hasUnsavedChanges());

    // An import: unsaved whatever the cursor, until saved.
    h.clear();
    h.markAsUnsaved();
    EXPECT_TRUE (h.hasUnsavedChanges());
    h.add (new TestRecord (nullptr, "b"));
    h.undo();
    EXPECT_TRUE (h.hasUnsavedChanges());
    h.markSaved();
    EXPECT_FALSE (h.hasUnsavedChanges());

    // A loaded document: clear makes the empty history the saved state.
    h.redo();
    h.clear();
    EXPECT_EQ (h.getCursor(), 0);
    EXPECT_EQ (h.size(), 0);
    EXPECT_FALSE (h.hasUnsavedChanges());
}

// A copy taken at one state and marked saved later (a background write):
// only that state counts as saved, whatever happened in between.
TEST (EditHistory, StateTakenWithACopyIsMarkedSavedLater)
{
    // Ops run between taking the state (after "abc") and marking it; then
    // the unsaved flag right after marking, and after undoing back to "abc"
    // (or redoing, with '>' as the last letter of the script).
    struct Case { const char* between; bool unsavedAfterMark; const char* thenOps; const char* thenUnsaved; };
    const Case cases[] = {
        { "", false, "<", "1" },       // nothing meanwhile: saved
        { "d", true, "<", "0" },       // an edit meanwhile stays unsaved; undone, it is saved
        { "<", true, ">", "0" },       // an undo meanwhile: redone, it is saved
        { "<e", true, "<", "1" },      // the copied record was replaced: never saved again
        { "[de]", true, "<", "0" },    // a whole group meanwhile
    };

    for (const auto& c : cases)
    {
        EditHistory h;
        for (char r : std::string ("abc"))
            h.add (new TestRecord (nullptr, std::string (1, r)));

        const auto taken = h.getState();

        for (char op : std::string (c.between))
        {
            if (op == '<')                   h.undo();
            else if (op == '>')              h.redo();
            else if (op == '[' || op == ']') h.addGroupMarker (nullptr, op == '[');
            else                             h.add (new TestRecord (nullptr, std::string (1, op)));
        }

        h.markSaved (taken);
        EXPECT_EQ (h.hasUnsavedChanges(), c.unsavedAfterMark) << c.between;

        std::string unsaved;
        for (char op : std::string (c.thenOps))
        {
            if (op == '<') h.undo(); else h.redo();
            unsaved += h.hasUnsavedChanges() ? '1' : '0';
        }
        EXPECT_EQ (unsaved, c.thenUnsaved) << c.between;
    }
}

} // namespace EditHistoryTest_cpp
