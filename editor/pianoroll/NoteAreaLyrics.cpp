// The lyric commands of the note area: the selection's lyrics as text, Input
// Lyrics, Swap Lyrics with Comments and Convert to Phonemes.

#include "pianoroll/PianoRollNoteArea.h"

namespace
{
    // Used together with the plain space as a lyric separator.
    const juce::String ideographicSpace = juce::String::charToString ((juce::juce_wchar) 0x3000);
}

juce::String PianoRollNoteArea::getSelectionLyrics() const
{
    juce::StringArray pieces;

    // Lyrics are joined in onset order.
    for (const auto& [onset, bar] : getSelectedBarsByOnset())
    {
        juce::ignoreUnused (onset);
        const juce::String& lyric = bar->getNote()->lyric;
        // A lyric starting with "." is wrapped in slashes, which inputLyrics strips again: ".a"
        // becomes "/.a/".
        pieces.add (lyric.startsWith (".") ? "/" + lyric + "/" : lyric);
    }

    return pieces.joinIntoString (" ");
}

void PianoRollNoteArea::inputLyrics (const juce::String& text, bool patternFill, bool separateCharacters)
{
    if (dragging || track == nullptr || selectedBars.isEmpty())
        return;

    const juce::String separators = " " + ideographicSpace;
    // The ends are trimmed of both kinds of space, and line breaks become spaces.
    const juce::String line = text.trimCharactersAtStart (separators)
                                  .trimCharactersAtEnd (separators)
                                  .replace ("\r", " ")
                                  .replace ("\n", " ");
    juce::StringArray tokens;

    if (separateCharacters)
    {
        // Each character becomes its own token; plain spaces are dropped.
        const juce::String characters = line.removeCharacters (" ");

        for (auto p = characters.getCharPointer(); ! p.isEmpty(); ++p)
            tokens.add (juce::String::charToString (*p));
    }
    else
    {
        // "/" serves as the quote character, so "/a b/" stays one token with its slashes, which
        // are stripped below.
        tokens.addTokens (line, separators, "/");
    }

    const int numTokens = tokens.size();

    // Pattern fill repeats the tokens over the remaining notes: two tokens over five notes give a
    // b a b a.
    if (patternFill && numTokens > 0 && numTokens < selectedBars.size())
        for (int i = numTokens; i < selectedBars.size(); ++i)
            tokens.add (tokens[i % numTokens]);

    // One selected note and several words: the words go to the following
    // notes too.
    if (selectedBars.size() == 1 && tokens.size() > 1)
    {
        const Note* first = selectedBars.getFirst()->getNote();
        const int t = noteBars.indexOf (selectedBars.getFirst());
        const int n = noteBars.size();
        // The selection grows to the notes that follow, one per extra token, clamped at the last
        // note: three tokens from bar 4 of 6 end at bar 5.
        const Note* last = noteBars[juce::jmin (n, t + tokens.size()) - 1]->getNote();

        for (auto* bar : noteBars)
            if (bar->getNote()->onset >= first->onset && bar->getNote()->onset <= last->onset)
                selectNoteBar (bar);
    }

    const auto bars = getSelectedBarsByOnset();
    // Markers only bracket edits when several notes get several tokens.
    const bool grouped = bars.size() > 1 && tokens.size() > 1;

    if (grouped)
        addGroupMarker (true);

    // Tokens pair with notes in onset order; extra tokens or extra notes are left over.
    for (size_t i = 0; i < bars.size() && i < (size_t) tokens.size(); ++i)
    {
        NoteBar* bar = bars[i].second;
        const juce::String& token = tokens[(int) i];
        // "/x/" gives x, and "/" alone gives an empty lyric.
        const juce::String lyric = token.length() >= 2 && token.startsWith ("/") && token.endsWith ("/")
                                       ? token.substring (1, token.length() - 1)
                                       : token == "/" ? juce::String() : token;

        // The pending note is changed and recorded before the edit is committed.
        bar->changePendingNote ([&lyric] (Note& p) { p.lyric = lyric; });
        bar->refreshLyricEditor();
        recordNoteEvent (bar, NoteEditingRecord::lyric);
        bar->commitPendingEdit();
    }

    if (grouped)
        addGroupMarker (false);
}

void PianoRollNoteArea::changeSelectionLyrics (const LyricChangeMaker& makeChange)
{
    // A listener is required, since phoneme conversion asks it for phonemes.
    if (dragging || listener == nullptr || selectedBars.isEmpty())
        return;

    // The range is taken before any change and is passed on to finishSelectionEdit.
    const TimeRange range = getSelectionEditRange (false);
    const bool grouped = selectedBars.size() > 1;

    if (grouped)
        addGroupMarker (true);

    for (auto* bar : juce::Array<NoteBar*> (selectedBars))
    {
        // The lyric as the user sees it: an open editor's text counts. The
        // change is made outside the note list's lock (the listener may be
        // asked for phonemes) and applied under it.
        if (const auto change = makeChange (bar->getEditedLyric()))
        {
            bar->changePendingNote (change);
            recordNoteEvent (bar, NoteEditingRecord::lyric);
            bar->refreshLyricEditor();
            bar->commitPendingEdit();
        }
    }

    if (grouped)
        addGroupMarker (false);

    finishSelectionEdit (range, false);
}

void PianoRollNoteArea::swapLyricsWithComments()
{
    changeSelectionLyrics ([] (const juce::String& lyric) -> std::function<void (Note&)>
    {
        // An empty function leaves the note unchanged; "-" lyrics are skipped.
        if (lyric == "-")
            return {};

        return [] (Note& p) { std::swap (p.lyric, p.comment); };
    });
}

void PianoRollNoteArea::convertLyricsToPhonemes()
{
    changeSelectionLyrics ([this] (const juce::String& lyric) -> std::function<void (Note&)>
    {
        // Lyrics already in phonemes (starting with "."), "-" and "+" are left as they are.
        if (lyric.startsWith (".") || lyric == "-" || lyric == "+")
            return {};

        // The "." prefix marks the result as phonemes, and the old lyric moves into the comment.
        const juce::String phonemes = "." + listener->getPhonemesForLyric (lyric);

        return [phonemes] (Note& p)
        {
            p.comment = p.lyric;
            p.lyric = phonemes;
        };
    });
}
