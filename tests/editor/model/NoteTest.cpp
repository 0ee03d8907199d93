/*
 * Tests the note model on its own: default values and the marker for unset float properties, the
 * two merge rules of NoteProperties (setIfGiven takes given values, fillUnset only fills gaps),
 * building properties from voice defaults, copy and move of DBDefaults, a note's pending edit and
 * the lyric display text. Each test builds its own values on the stack and shares no state with
 * the others. The pending-edit tests pin the rule the editor relies on: a pending edit is a
 * separate note reached through its owner, copies never carry it, and it reaches the owner's
 * fields only through commitPendingEdit.
 */
#include <gtest/gtest.h>

#include "model/Note.h"

#include <cstring>

namespace NoteTest_cpp
{

TEST (Note, DefaultsAndUnsetMarker)
{
    Note n;
    EXPECT_EQ (n.onset, 0);
    EXPECT_EQ (n.duration, 705600000);
    EXPECT_EQ (n.pitch, 60);
    EXPECT_TRUE (n.lyric.isEmpty());
    EXPECT_TRUE (n.comment.isEmpty());
    EXPECT_TRUE (n.properties.sublib.isEmpty());
    EXPECT_EQ (n.getPendingEditIfAny(), nullptr);

    // Copying each float into a uint32 with memcpy reads its exact bits without breaking aliasing
    // rules, so the test pins one exact marker rather than anything isUnset would accept.
    for (auto field : NoteProperties::floatFields)
    {
        juce::uint32 bits;
        std::memcpy (&bits, &(n.properties.*field), sizeof (bits));
        EXPECT_EQ (bits, 0xFFC00000u);
    }

    DBDefaults d;
    EXPECT_TRUE (d.lyric.isEmpty());

    // DBDefaults is checked only through isUnset, so any value that isUnset accepts passes here,
    // unlike the exact bit check above.
    for (auto field : DBDefaults::floatFields)
        EXPECT_TRUE (isUnset (d.*field));

    // Any NaN counts as unset.
    EXPECT_TRUE (isUnset (std::nanf ("7")));
    EXPECT_FALSE (isUnset (0.0f));
}

TEST (Note, SetIfGivenTakesOnlySetValuesThatDiffer)
{
    NoteProperties p;
    p.sublib = "soft";
    p.tF0Left = 0.1f;

    // setIfGiven returns whether anything changed, so a call that leaves every field as it was
    // must return false.
    EXPECT_FALSE (p.setIfGiven (NoteProperties()));          // nothing set

    NoteProperties given;
    given.sublib = "hard";
    given.tF0Left = 0.1f;                                     // equal: no change
    // sublib is never taken from the given set and tF0Left is equal, so the call still reports no
    // change.
    EXPECT_FALSE (p.setIfGiven (given));

    given.dF0Vbr = 0.5f;                                      // unset current: changes
    given.wSylNucleus = 2.0f;
    // A single differing set value is enough for true; here dF0Vbr and wSylNucleus were unset in p
    // and now take 0.5 and 2.0.
    EXPECT_TRUE (p.setIfGiven (given));
    EXPECT_EQ (p.dF0Vbr, 0.5f);
    EXPECT_EQ (p.wSylNucleus, 2.0f);
    EXPECT_EQ (p.tF0Left, 0.1f);
    EXPECT_EQ (p.sublib, "soft");                             // never touched
    EXPECT_TRUE (isUnset (p.tF0Offset));
}

TEST (Note, FillUnsetNeverOverwritesASetValue)
{
    NoteProperties p;
    p.tF0Right = 0.3f;

    NoteProperties defaults;
    defaults.sublib = "other";
    defaults.tF0Right = 0.9f;
    defaults.fF0Vbr = 6.0f;

    // tF0Right keeps its 0.3 because it was set, while fF0Vbr was unset and takes 6.0; sublib is
    // not filled from the defaults.
    EXPECT_TRUE (p.fillUnset (defaults));
    EXPECT_EQ (p.tF0Right, 0.3f);
    EXPECT_EQ (p.fF0Vbr, 6.0f);
    EXPECT_TRUE (p.sublib.isEmpty());
    EXPECT_FALSE (p.fillUnset (defaults));                    // nothing left to fill
}

TEST (Note, PropertiesFromVoiceDefaults)
{
    DBDefaults d;
    d.lyric = "a";
    // tension must not leak into the result, since no note field takes it.
    d.tension = 0.5f;                                         // no note property
    d.tF0Left = 0.2f;
    d.dF0Jitter = 3.0f;

    // With false, only the fields set in d carry over, and every other field keeps the unset
    // marker.
    const NoteProperties bare = NoteProperties::fromDBDefaults (d, false);
    EXPECT_EQ (bare.tF0Left, 0.2f);
    EXPECT_EQ (bare.dF0Jitter, 3.0f);
    EXPECT_TRUE (isUnset (bare.tF0Right));
    EXPECT_TRUE (isUnset (bare.tF0Offset));
    EXPECT_TRUE (bare.sublib.isEmpty());

    const NoteProperties full = NoteProperties::fromDBDefaults (d, true);
    // With true, the unset fields take fixed values; the table follows the order of floatFields,
    // so reordering either one breaks the match, and the index is printed to name the failing
    // field.
    const float expected[NoteProperties::numFloats] = { 0.0f, 0.2f, 0.07f, 0.0f, 0.0f, 0.25f, 0.15f, 0.15f,
                                                        0.025f, 0.0f, 5.5f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    for (int i = 0; i < NoteProperties::numFloats; ++i)
        EXPECT_EQ (full.*(NoteProperties::floatFields[i]), expected[i]) << i;
}

TEST (Note, VoiceDefaultsCopyAndMove)
{
    DBDefaults a;
    a.lyric = "la";
    a.gender = 0.25f;

    DBDefaults copy (a);
    EXPECT_TRUE (copy.isSameAs (a));

    DBDefaults moved (std::move (copy));
    EXPECT_EQ (moved.lyric, "la");
    // Move construction leaves the source's lyric empty.
    EXPECT_TRUE (copy.lyric.isEmpty());
    EXPECT_EQ (moved.gender, 0.25f);

    DBDefaults b;
    b.lyric = "na";
    b = std::move (moved);                                    // exchanges the lyrics
    EXPECT_EQ (b.lyric, "la");
    // The moved-from object now holds b's former lyric, so code must not assume a moved-from
    // DBDefaults is empty.
    EXPECT_EQ (moved.lyric, "na");
    EXPECT_EQ (b.gender, 0.25f);
}

TEST (Note, CopiesNeverCarryAPendingEdit)
{
    Note n;
    n.onset = 10;
    n.lyric = "ka";
    n.properties.pF0Vbr = 1.0f;
    // getPendingEdit creates the pending note on its first call; writing to it leaves n.onset at
    // 10.
    n.getPendingEdit()->onset = 99;

    const Note copy (n);
    EXPECT_EQ (copy.onset, 10);
    EXPECT_EQ (copy.lyric, "ka");
    EXPECT_EQ (copy.properties.pF0Vbr, 1.0f);
    EXPECT_EQ (copy.getPendingEditIfAny(), nullptr);
    // getEditedState gives the pending state when there is one and the note itself otherwise: 99
    // for n, 10 for the copy.
    EXPECT_EQ (n.getEditedState().onset, 99);
    EXPECT_EQ (copy.getEditedState().onset, 10);
}

TEST (Note, PendingEditLifecycle)
{
    Note n;
    n.onset = 5;
    n.commitPendingEdit();                                    // nothing pending: no change
    EXPECT_EQ (n.onset, 5);

    Note* pending = n.getPendingEdit();
    // A second call returns the same pending note rather than replacing it.
    EXPECT_EQ (n.getPendingEdit(), pending);                  // created once
    pending->onset = 7;
    pending->lyric = "to";
    pending->pitch = 62;
    EXPECT_EQ (n.onset, 5);

    // Committing copies onset, lyric and pitch into the note and removes the pending edit.
    n.commitPendingEdit();
    EXPECT_EQ (n.onset, 7);
    EXPECT_EQ (n.lyric, "to");
    EXPECT_EQ (n.pitch, 62);
    EXPECT_EQ (n.getPendingEditIfAny(), nullptr);

    // Assigning a whole note drops the pending edit; the result is returned.
    n.getPendingEdit()->onset = 1000;
    Note other;
    other.onset = 3;
    const Note result = n.assignFrom (other);
    EXPECT_EQ (result.onset, 3);
    EXPECT_EQ (n.onset, 3);
    EXPECT_EQ (n.getPendingEditIfAny(), nullptr);
}

TEST (Note, LyricDisplayText)
{
    // A lyric that starts with a dot is shown between slashes without that dot, so ".s a" becomes
    // "/s a/" and "." becomes "//"; a dot elsewhere, "-" and the empty lyric pass unchanged.
    struct { const char* lyric; const char* shown; } cases[] = {
        { ".s a", "/s a/" }, { "la", "la" }, { "-", "-" }, { "", "" }, { ".", "//" }, { "a.", "a." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lyricToDisplayText (juce::String::fromUTF8 (c.lyric)), juce::String (c.shown)) << c.lyric;
}

} // namespace NoteTest_cpp
