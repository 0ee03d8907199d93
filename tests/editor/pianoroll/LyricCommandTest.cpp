// The lyric commands of the note area on five notes: Input Lyrics with its
// options, Swap Lyrics with Comments, Convert to Phonemes; what each records
// and that one undo takes it back.

#include "GestureTestSupport.h"

namespace LyricCommandTest_cpp
{

using namespace gesture;

namespace
{
    struct LyricCommands : Fixture
    {
        // Note i starts at i quarters, lasts one quarter and has pitch 60 + i, so five lyrics give
        // five back-to-back notes; the track is then made current so the area has a bar for each
        // note.
        void setLyrics (std::vector<const char*> lyrics)
        {
            for (size_t i = 0; i < lyrics.size(); ++i)
                track (0).addNote (makeNote ((juce::int64) i * Q, Q, 60 + (int) i, lyrics[i]));

            harness->setCurrentTrack (0);
        }

        // Each note's lyric is followed by its comment in parentheses when it has one, and the
        // notes are joined by "|"; for example, lyric ".l a" with comment "la" reads ".l a(la)",
        // and an empty lyric with comment "la" reads "(la)".
        juce::String lyrics()
        {
            juce::StringArray s;

            for (int i = 0; i < track (0).notes.size(); ++i)
            {
                const Note& n = *track (0).notes[i];
                s.add (n.comment.isEmpty() ? n.lyric : n.lyric + "(" + n.comment + ")");
            }

            return s.joinIntoString ("|");
        }
    };
}

TEST_F (LyricCommands, Table)
{
    // Only "la" has phonemes and every other word gets an empty string, which the "no phonemes"
    // case expects to become a bare dot.
    harness->phonemesForLyric = [] (const juce::String& word) { return word == "la" ? juce::String ("l a") : juce::String(); };

    // after is the lyrics() text once the command has run, and records is what recordShape gives
    // for the history; an empty records value is expected when nothing was recorded.
    struct Case
    {
        const char* name;
        std::vector<const char*> lyrics;
        std::vector<int> selected;
        std::function<void (PianoRollNoteArea&)> command;
        const char* after;
        const char* records;
    };

    const Case cases[] = {
        { "one note, two words: the next note too", { "o", "o", "o", "o", "o" }, { 0 },
          [] (auto& a) { a.inputLyrics ("a b", false, false); }, "a|b|o|o|o", "[22]" },
        { "pattern fill over five", { "o", "o", "o", "o", "o" }, { 0, 1, 2, 3, 4 },
          [] (auto& a) { a.inputLyrics ("a b", true, false); }, "a|b|a|b|a", "[22222]" },
        { "separate characters", { "o", "o", "o", "o", "o" }, { 0, 1, 2, 3, 4 },
          [] (auto& a) { a.inputLyrics ("ab cd", false, true); }, "a|b|c|d|o", "[2222]" },
        { "two spaces: an empty token", { "o", "o", "o", "o", "o" }, { 0, 1, 2, 3, 4 },
          [] (auto& a) { a.inputLyrics ("a  b", false, false); }, "a||b|o|o", "[222]" },
        { "slashes, trimming, line breaks and the ideographic space", { "o", "o", "o", "o", "o" }, { 1, 2, 3, 4 },
          [] (auto& a) { a.inputLyrics (juce::String::fromUTF8 ("\xe3\x80\x80 /.a b/\n/abc/  z "), false, false); },
          "o|.a b|abc||z", "[2222]" },
        { "a slash alone: an empty lyric", { "o", "o", "o", "o", "o" }, { 0 },
          [] (auto& a) { a.inputLyrics ("/", false, false); }, "|o|o|o|o", "2" },
        { "more words than notes, one note at the end", { "o", "o", "o", "o", "o" }, { 4 },
          [] (auto& a) { a.inputLyrics ("x y z", false, false); }, "o|o|o|o|x", "2" },
        { "convert skips -, + and phonemes", { "la", "-", "+", ".s a", "la" }, { 0, 1, 2, 3, 4 },
          [] (auto& a) { a.convertLyricsToPhonemes(); }, ".l a(la)|-|+|.s a|.l a(la)", "[22]" },
        { "no phonemes: a bare dot", { "xx", "o", "o", "o", "o" }, { 0 },
          [] (auto& a) { a.convertLyricsToPhonemes(); }, ".(xx)|o|o|o|o", "2" },
        { "swap leaves -", { "la", "-", "o", "o", "o" }, { 0, 1 },
          [] (auto& a) { a.swapLyricsWithComments(); }, "(la)|-|o|o|o", "[2]" },
        { "an empty selection does nothing", { "o", "o", "o", "o", "o" }, {},
          [] (auto& a) { a.inputLyrics ("a b", false, false); a.swapLyricsWithComments(); a.convertLyricsToPhonemes(); },
          "o|o|o|o|o", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The area is detached from the track while its notes are removed, and setLyrics makes the
        // track current again with bars for the new notes.
        area().setTrack (nullptr);
        // Clearing the history means recordShape sees only this case's records, and the undo below
        // can only take back this case's command.
        history.clear();

        while (track (0).notes.size() > 0)
            track (0).removeNoteAt (0);

        setLyrics (c.lyrics);
        // This is read before anything is selected or changed, so the undo check compares against
        // the lyrics exactly as filled.
        const auto before = lyrics();

        for (int i : c.selected)
            area().selectNoteBar (area().getNoteBar (i));

        c.command (area());
        EXPECT_EQ (lyrics(), c.after);
        EXPECT_EQ (recordShape (history), c.records);

        // A single undo must restore every lyric even when several notes changed; pumping messages
        // lets queued work run before the lyrics are read again.
        history.undo();
        pumpMessages (10);
        EXPECT_EQ (lyrics(), before);
    }
}

// The selection's lyrics as text, phoneme lyrics between slashes; fed back
// into Input Lyrics they give the same lyrics. Convert, then swap: the word
// comes back as the lyric.
TEST_F (LyricCommands, RoundTrips)
{
    // Every word converts to "w o", so the result of Convert does not depend on which word is
    // converted.
    harness->phonemesForLyric = [] (const juce::String&) { return juce::String ("w o"); };
    setLyrics ({ "la", ".l a", "-" });
    area().selectAll();

    // The phoneme lyric ".l a" appears between slashes, so Input Lyrics takes it as one token
    // instead of splitting it at its space.
    EXPECT_EQ (area().getSelectionLyrics(), "la /.l a/ -");
    // The lyrics are overwritten first, so the check below shows the lyrics come from the second
    // call rather than from the original fill.
    area().inputLyrics ("x y z", false, false);
    area().inputLyrics ("la /.l a/ -", false, false);
    EXPECT_EQ (lyrics(), "la|.l a|-");

    // "-" is skipped and ".l a" already starts with a dot, so only "la" converts, and it keeps its
    // word as the comment.
    area().convertLyricsToPhonemes();
    EXPECT_EQ (lyrics(), ".w o(la)|.l a|-");
    // Each lyric and comment trade places, except that "-" stays; the note with no comment ends up
    // with an empty lyric.
    area().swapLyricsWithComments();
    EXPECT_EQ (lyrics(), "la(.w o)|(.l a)|-");

    // Typed into an open editor and not yet applied: the commands read it.
    NoteBar* bar = area().getNoteBar (2);
    area().deselectAll();
    area().selectNoteBar (bar);
    // The typed "mi" has not been applied, so the stored lyric is still "-", which Convert would
    // skip; the ".w o" result shows the command converted the editor's text instead.
    bar->startLyricEditing();
    bar->getLyricEditor()->setText ("mi");
    area().convertLyricsToPhonemes();
    EXPECT_EQ (track (0).notes[2]->lyric, ".w o");
}

} // namespace LyricCommandTest_cpp
