/*
 * Tests for the context-rule dictionary itself: loading and storing its little-endian byte form,
 * the table of predicate functions, choosing the first rule that holds, and adjusting values from
 * a result. byte_form writes a form by hand: a 4-byte count, then for every rule six 16-bit codes
 * and six 16-bit arguments (24 bytes), then for every rule three 16-bit assigns and three 32-bit
 * floats (18 bytes). Each rule therefore costs 42 bytes. The ContextRules fixture loads such
 * strings against a fresh test phone set, and stored() checks the length of each form written
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/rng.h"
#include "frontend/ctxrules.h"
#include "frontend_util.h"

namespace test_ctxrules_cpp
{

namespace {

/* One rule of a byte form as written by hand. */
struct RuleBytes {
    // Fields are 16 bits wide, as in the byte form, so values such as 65535 can be written exactly
    // as stored.
    uint16_t code[6];
    uint16_t arg[6];
    uint16_t assign[3];
    float value[3];
};

void put16(std::string& s, uint32_t v)
{
    // Little-endian: the low byte comes first, so put16(s, 0x1234) appends 0x34 then 0x12.
    s.push_back((char)(v & 0xFF));
    s.push_back((char)((v >> 8) & 0xFF));
}
void put32(std::string& s, uint32_t v)
{
    // Writes the low half first, keeping the whole 32-bit value little-endian.
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
uint32_t fbits(float f)
{
    // Copies the raw bits, so -0.0 and NaN payloads can be compared exactly, which == on floats
    // cannot do.
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

std::string byte_form(const std::vector<RuleBytes>& rules, int32_t count_override = -2)
{
    std::string s;
    // A count_override of -2 means the real number of rules; any other value is written as is, to
    // build forms whose count disagrees with their length.
    put32(s, (uint32_t)(count_override == -2 ? (int32_t)rules.size() : count_override));
    // All predicate blocks come first and all result blocks after them; a rule's two parts are not
    // adjacent.
    for (const RuleBytes& r : rules) {
        for (int i = 0; i < 6; i++) put16(s, r.code[i]);
        for (int i = 0; i < 6; i++) put16(s, r.arg[i]);
    }
    for (const RuleBytes& r : rules) {
        for (int i = 0; i < 3; i++) put16(s, r.assign[i]);
        for (int i = 0; i < 3; i++) put32(s, fbits(r.value[i]));
    }
    return s;
}

std::string stored(const ContextRuleDict* d)
{
    int32_t len = -1;
    char* buf = ctxr_store_bytes(d, &len);
    EXPECT_TRUE(buf != NULL);
    // The stored length must be exactly 4 + 42 per rule, whatever length was loaded.
    EXPECT_EQ(len, 4 + 42 * d->rule_count);
    std::string s(buf, buf + len);
    free(buf);
    return s;
}

// Every code is 0 (any), so this rule holds in every context; only item 0 has assign set.
const RuleBytes kAnyRule = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {1, 0, 0}, {2.5f, 0.5f, -1.0f}};

class ContextRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        rng_srand(1);
        set.reset(make_test_phoneset());
        ASSERT_TRUE(set);
    }
    DictPtr load(const std::string& s)
    {
        return DictPtr(ctxr_load_bytes(set.get(), s.data(), (int32_t)s.size()));
    }
    SetPtr set;
};

} // namespace

TEST_F(ContextRules, ByteFormAcceptsExactlyCompleteForms)
{
    const std::string one = byte_form({kAnyRule});
    // 4 + 24 + 18 = 46 bytes for one rule.
    ASSERT_EQ(one.size(), 46u);
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
        int32_t rules;
    } cases[] = {
        {"empty form", std::string(4, '\0'), true, 0},
        {"three bytes", std::string(3, '\0'), false, 0},
        {"no bytes", std::string(), false, 0},
        {"count -1", byte_form({}, -1), false, 0},
        {"count 100 in 50 bytes", byte_form({}, 100) + std::string(46, '\0'), false, 0},
        {"count INT32_MIN", byte_form({}, INT32_MIN) + std::string(60, '\0'), false, 0},
        {"one rule, 27 bytes", one.substr(0, 27), false, 0},
        {"one rule, 45 bytes", one.substr(0, 45), false, 0},
        {"one rule, 46 bytes", one, true, 1},
        {"one rule, 56 bytes", one + std::string(10, '\x7F'), true, 1},
        {"count 2 in 46 bytes", byte_form({kAnyRule}, 2), false, 0},
        {"count 2, second result short", byte_form({kAnyRule, kAnyRule}).substr(0, 87), false, 0},
    };
    // The cases expect a form to load only when its count is non-negative and at least 4 + 42 ×
    // count bytes are present. For example, 27 and 45 bytes both fall short of the 46 that one
    // rule needs, and 87 falls one byte short of 88 for two rules. Bytes past the end are ignored
    // and are not stored back.
    for (const Case& c : cases) {
        DictPtr d = load(c.bytes);
        EXPECT_EQ(d != nullptr, c.loads) << c.what;
        if (!d) continue;
        EXPECT_EQ(d->rule_count, c.rules) << c.what;
        EXPECT_NE(d->phonemes, set.get()) << "the dictionary owns a clone";
        /* Stored back: the form without anything after its end. */
        EXPECT_EQ(stored(d.get()), c.bytes.substr(0, 4 + 42 * c.rules)) << c.what;
    }
    // A NULL set or NULL data gives no dictionary.
    EXPECT_EQ(ctxr_load_bytes(NULL, one.data(), 46), nullptr);
    EXPECT_EQ(ctxr_load_bytes(set.get(), NULL, 46), nullptr);
}

TEST_F(ContextRules, ByteFormFieldsAndOddCodes)
{
    // Codes 13 and 65535 lie past the predicate table; 11 is phoneme, 12 none, 4 vowel and 7
    // differs. The argument 0xFFFF and the subnormal 1e-45 test how far values survive loading.
    RuleBytes r = {{13, 65535, 11, 12, 4, 7},
                   {0, 0, 0xFFFF, 3, 0, 0},
                   {2, 0, 65535},
                   {-0.0f, NAN, 1e-45f}};
    /* A NaN with a payload of its own. */
    uint32_t nan_bits = 0x7FC01234u;
    memcpy(&r.value[1], &nan_bits, 4);
    std::string bytes = byte_form({r, kAnyRule});
    DictPtr d = load(bytes);
    ASSERT_TRUE(d);
    const ContextRule* rule = d->rules[0];
    // Codes past the last predicate load as none, the same as code 12.
    EXPECT_EQ(rule->pred[0], (ContextPredicate)ctxr_pred_none);
    EXPECT_EQ(rule->pred[1], (ContextPredicate)ctxr_pred_none);
    EXPECT_EQ(rule->pred[2], (ContextPredicate)ctxr_pred_phoneme);
    EXPECT_EQ(rule->pred[3], (ContextPredicate)ctxr_pred_none);
    EXPECT_EQ(rule->pred[4], (ContextPredicate)ctxr_pred_vowel);
    EXPECT_EQ(rule->pred[5], (ContextPredicate)ctxr_pred_differs);
    // The 16-bit argument is widened without sign, so 0xFFFF loads as 65535 and not as -1.
    EXPECT_EQ(rule->arg[2], 65535); /* widened without sign */
    EXPECT_EQ(rule->arg[3], 3);
    const RuleResult& res = d->results[0];
    EXPECT_EQ(res.assign[0], 2);
    EXPECT_EQ(res.assign[2], 65535);
    EXPECT_EQ(fbits(res.value[0]), 0x80000000u);
    EXPECT_EQ(fbits(res.value[1]), nan_bits);
    EXPECT_EQ(fbits(res.value[2]), fbits(1e-45f));
    EXPECT_EQ(d->results[1].value[0], 2.5f);

    /* Codes of 13 and more store back as 12; everything else is unchanged. */
    std::string expect = bytes;
    // On store each code is derived from its predicate, so out-of-range codes come back as 12.
    // Byte 4 is the low byte of code[0] (13 becomes 12). Bytes 4+2 and 4+3 are code[1]: 65535
    // becomes 12 in the low byte and 0 in the high byte.
    expect[4 + 0] = 12;
    expect[4 + 2] = 12;
    expect[4 + 3] = 0;
    EXPECT_EQ(stored(d.get()), expect);

    /* An assign of 2 replaces. */
    float v[3] = {7.0f, 7.0f, 7.0f};
    ctxr_adjust_values(res, v);
    // Item 0 has assign 2, so -0.0 replaces 7 with its sign bit kept.
    EXPECT_EQ(fbits(v[0]), 0x80000000u);
    EXPECT_EQ(v[2], 1e-45f);
}

TEST_F(ContextRules, StoredArgumentKeepsLow16Bits)
{
    DictPtr d = load(byte_form({kAnyRule}));
    ASSERT_TRUE(d);
    // Setting fields directly checks that storing keeps only the low 16 bits: -1 gives FF FF, and
    // 0x12345 gives 45 23.
    d->rules[0]->arg[4] = -1;
    d->rules[0]->arg[5] = 0x12345;
    d->rules[0]->pred[1] = ctxr_pred_phoneme;
    d->results[0].assign[1] = -1;
    std::string s = stored(d.get());
    // Offset 4 + 12 skips the count and six codes, and + 8 reaches arg[4].
    EXPECT_EQ((unsigned char)s[4 + 12 + 8], 0xFF);
    EXPECT_EQ((unsigned char)s[4 + 12 + 9], 0xFF);
    EXPECT_EQ((unsigned char)s[4 + 12 + 10], 0x45);
    EXPECT_EQ((unsigned char)s[4 + 12 + 11], 0x23);
    // Setting pred[1] to the phoneme function stores code 11, showing that the stored code is read
    // from the predicate pointer.
    EXPECT_EQ((unsigned char)s[4 + 2], 11);
    DictPtr back = load(s);
    ASSERT_TRUE(back);
    // Stored as 0xFFFF, both values widen back to 65535, not -1.
    EXPECT_EQ(back->rules[0]->arg[4], 65535);
    EXPECT_EQ(back->results[0].assign[1], 65535);
}

TEST(ContextPredicates, TableOfTests)
{
    /* (index, category, other index, other category, arg) */
    struct Case {
        // From the rows: category 1 is vowel, 2 diphthong, 3 coda, 4 stop and 10 semivowel. The
        // consonant test holds for 0, 3, 10 and unknown numbers such as 99, and fails for 1, 2 and
        // 11.
        int code;
        int32_t i, c, oi, oc, arg;
        int32_t holds;
    } cases[] = {
        {CTXR_ANY, -1, 0, 5, 3, 9, 1},
        {CTXR_CODA, 0, 3, 0, 3, 0, 1},       {CTXR_CODA, 0, 4, 0, 3, 0, 0},
        {CTXR_STOP, 0, 4, 0, 0, 0, 1},       {CTXR_STOP, 0, 5, 0, 4, 0, 0},
        {CTXR_SEMIVOWEL, 0, 10, 0, 0, 0, 1}, {CTXR_SEMIVOWEL, 0, 9, 0, 10, 0, 0},
        {CTXR_VOWEL, 0, 1, 0, 0, 0, 1},      {CTXR_VOWEL, 0, 2, 0, 1, 0, 0},
        {CTXR_DIPHTHONG, 0, 2, 0, 0, 0, 1},  {CTXR_DIPHTHONG, 0, 1, 0, 2, 0, 0},
        /* category 0 and unknown numbers count as consonants */
        {CTXR_CONSONANT, 0, 0, 0, 1, 0, 1},  {CTXR_CONSONANT, 0, 3, 0, 1, 0, 1},
        {CTXR_CONSONANT, 0, 10, 0, 1, 0, 1}, {CTXR_CONSONANT, 0, 99, 0, 1, 0, 1},
        {CTXR_CONSONANT, 0, 1, 0, 0, 0, 0},  {CTXR_CONSONANT, 0, 2, 0, 0, 0, 0},
        {CTXR_CONSONANT, 0, 11, 0, 0, 0, 0},
        /* same / differs look at indices only */
        {CTXR_SAME, 4, 1, 4, 7, 0, 1},       {CTXR_SAME, 4, 1, 5, 1, 4, 0},
        {CTXR_DIFFERS, 4, 1, 4, 7, 0, 0},    {CTXR_DIFFERS, 4, 1, 5, 1, 4, 1},
        /* category relations look at categories only */
        {CTXR_SAME_CATEGORY, 1, 4, 8, 4, 0, 1}, {CTXR_SAME_CATEGORY, 1, 4, 1, 5, 0, 0},
        {CTXR_CATEGORY_DIFFERS, 1, 4, 8, 4, 0, 0}, {CTXR_CATEGORY_DIFFERS, 1, 4, 1, 5, 0, 1},
        /* the phoneme test reads the argument only */
        {CTXR_PHONEME, 6, 0, 2, 0, 6, 1},    {CTXR_PHONEME, 6, 0, 6, 0, 2, 0},
        {CTXR_PHONEME, -1, 0, 0, 0, -1, 0},  {CTXR_PHONEME, 0, 0, 0, 0, -1, 0},
        {CTXR_NONE, 0, 0, 0, 0, 0, 0},       {CTXR_NONE, 1, 1, 1, 1, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ctxr_predicates[c.code](c.i, c.c, c.oi, c.oc, c.arg), c.holds)
            << "code " << c.code << " (" << c.i << "," << c.c << "," << c.oi << "," << c.oc
            << "," << c.arg << ")";
    /* Category 0 passes the consonant test and fails codes 1..5; silence
     * fails every code from 1 to 6. */
    for (int code = 1; code <= 6; code++) {
        // Category 11, silence, fails codes 1 to 6, and category 0 passes only the consonant test.
        EXPECT_EQ(ctxr_predicates[code](0, 0, 0, 0, 0), code == CTXR_CONSONANT ? 1 : 0);
        EXPECT_EQ(ctxr_predicates[code](0, 11, 0, 0, 0), 0);
    }
    for (int code = 0; code < CTXR_PREDICATE_COUNT; code++)
        EXPECT_EQ(ctxr_predicate_code(ctxr_predicates[code]), code);
    EXPECT_EQ(ctxr_predicate_code(NULL), CTXR_NONE);
}

TEST_F(ContextRules, ApplicationPicksTheFirstRuleThatHolds)
{
    /* Phonemes: a=0 vowel, k=1 stop, sil=2, ai=3 diphthong, n=4 coda,
     * y=5 semivowel, s=6 fricative, x=7 (none), t=8 stop, e=9 vowel. */
    auto rule = [](std::vector<uint16_t> code, float v0, uint16_t arg4 = 0) {
        // Slots 0–2 test x and slots 3–5 test y, position by position, as the rule comments and
        // cases show. arg4 gives the argument of slot 4.
        RuleBytes r = {{0}, {0}, {0, 0, 0}, {v0, 0, 0}};
        for (int i = 0; i < 6; i++) r.code[i] = code[i];
        r.arg[4] = arg4;
        return r;
    };
    std::vector<RuleBytes> rules = {
        rule({0, 0, 0, 12, 0, 0}, 1.0f),       /* never: none in slot 3 */
        rule({0, 0, 0, 4, 0, 0}, 2.0f),        /* y[0] vowel */
        rule({0, 8, 0, 0, 0, 0}, 3.0f),        /* same phoneme at position 1 */
        rule({0, 0, 0, 0, 0, 10}, 4.0f),       /* same category at position 2 */
        rule({0, 0, 0, 0, 11, 0}, 5.0f, 6),    /* y[1] is phoneme 6 (s) */
        rule({0, 0, 0, 0, 11, 0}, 55.0f, 6),   /* shadowed by the rule above */
        rule({6, 6, 6, 6, 6, 6}, 6.0f),        /* all consonants */
        rule({0, 0, 0, 0, 0, 0}, 7.0f),        /* catches everything */
        rule({0, 0, 0, 4, 0, 0}, 8.0f),        /* never reached */
    };
    DictPtr d = load(byte_form(rules));
    ASSERT_TRUE(d);
    struct Case {
        int32_t x[3], y[3];
        float winner;
    } cases[] = {
        {{1, 1, 1}, {0, 1, 1}, 2.0f},   /* y[0] = a, a vowel */
        {{0, 0, 0}, {9, 8, 8}, 2.0f},   /* e is a vowel too */
        {{1, 4, 6}, {1, 4, 8}, 3.0f},   /* n at position 1 in both */
        {{1, 4, 1}, {8, 6, 8}, 4.0f},   /* k and t share "stop" */
        {{1, 8, 6}, {2, 6, 2}, 5.0f},   /* y[1] = s */
        {{1, 4, 6}, {6, 5, 8}, 6.0f},   /* consonants everywhere */
        {{1, 4, 6}, {6, 5, 2}, 7.0f},   /* sil breaks the consonant rule */
        {{0, 9, 0}, {2, 3, 6}, 7.0f},
    };
    for (const Case& c : cases) {
        // Example {1,4,1}/{8,6,8}: rule 1 fails because t is not a vowel. Rule 2 fails because n
        // and s differ at position 1. Rule 3 holds because k and t are both stops at position 2,
        // so 4.0 wins.
        RuleResult r = ctxr_apply(d.get(), c.x, c.y);
        EXPECT_EQ(r.value[0], c.winner) << c.x[0] << c.x[1] << c.x[2] << "/" << c.y[0] << c.y[1]
                                        << c.y[2];
    }
}

TEST_F(ContextRules, NoRuleOrNoMatchGivesZeroResult)
{
    DictPtr empty = load(std::string(4, '\0'));
    ASSERT_TRUE(empty);
    int32_t x[3] = {0, 1, 2}, y[3] = {3, 4, 5};
    // With no rules the result is all zero bytes, and a zero result leaves every value as it was.
    RuleResult r = ctxr_apply(empty.get(), x, y);
    RuleResult zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&r, &zero, sizeof r), 0);
    float v[3] = {3.0f, -1.0f, 0.125f};
    ctxr_adjust_values(r, v);
    EXPECT_EQ(v[0], 3.0f);
    EXPECT_EQ(v[1], -1.0f);
    EXPECT_EQ(v[2], 0.125f);
    /* A rule with "none" never wins. */
    RuleBytes never = kAnyRule;
    // Code 12 in slot 5 makes the otherwise always-true rule fail.
    never.code[5] = 12;
    DictPtr d = load(byte_form({never}));
    r = ctxr_apply(d.get(), x, y);
    EXPECT_EQ(memcmp(&r, &zero, sizeof r), 0);
}

TEST_F(ContextRules, NoPhonemeIndexHasNoCategoryAndIsNeverNamed)
{
    /* Rules naming phoneme -1 (a rule-text name on an empty slot), the same
     * rule after storing (65535), and a consonant test. */
    RuleBytes named = {{11, 0, 0, 0, 0, 0}, {0xFFFF, 0, 0, 0, 0, 0}, {0, 0, 0}, {1.0f, 0, 0}};
    RuleBytes cons = {{6, 0, 0, 0, 0, 0}, {0}, {0, 0, 0}, {2.0f, 0, 0}};
    DictPtr d = load(byte_form({named, named, cons}));
    ASSERT_TRUE(d);
    // Rule 0 names phoneme -1 and rule 1 names 65535, the two ways an empty slot's name appears.
    d->rules[0]->arg[0] = -1; /* as compiled from text; rule 1 as loaded */
    // Out-of-range indices, including -1 and 65535 themselves, match neither phoneme rule, so rule
    // 2 wins with 2.0.
    for (int32_t bad : {-1, 11, 65535, INT32_MIN, INT32_MAX}) {
        int32_t x[3] = {bad, 0, 0}, y[3] = {bad, 0, 0};
        RuleResult r = ctxr_apply(d.get(), x, y);
        /* Category 0 is a consonant; "no phoneme" is not phoneme -1. */
        EXPECT_EQ(r.value[0], 2.0f) << bad;
    }
}

TEST(ContextRuleValues, AdjustTable)
{
    struct Case {
        int32_t assign;
        float value, in, out;
    } cases[] = {
        {1, 0.0f, 3.0f, 0.0f},     {0, 0.5f, 3.0f, 3.5f},   {0, -1.0f, 3.0f, 1.5f},
        {0, -2.0f, 8.0f, 2.0f},    {0, 0.0f, 8.0f, 8.0f},   {7, -2.0f, 8.0f, -2.0f},
        {0, 1e-8f, 1.0f, 1.0f},    /* single-precision sum */
        {0, -0.5f, 2.0f, (float)(2.0 * exp2(-0.5))},
        {0, -0.1f, 3.0f, (float)(3.0 * exp2((double)-0.1f))},
    };
    for (const Case& c : cases) {
        RuleResult r;
        memset(&r, 0, sizeof r);
        r.assign[1] = c.assign;
        r.value[1] = c.value;
        // Only item 1 is set, so items 0 and 2 must stay at 5.
        float v[3] = {5.0f, c.in, 5.0f};
        ctxr_adjust_values(r, v);
        EXPECT_EQ(v[1], c.out) << c.assign << " " << c.value << " " << c.in;
        EXPECT_EQ(v[0], 5.0f);
        EXPECT_EQ(v[2], 5.0f);
    }
    /* The example of three values at once. */
    RuleResult r = {{1, 0, 0}, {0.0f, 0.5f, -1.0f}};
    float v[3] = {3.0f, 3.0f, 3.0f};
    ctxr_adjust_values(r, v);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 3.5f);
    EXPECT_EQ(v[2], 1.5f);
    /* A NaN adjustment scales by 2^NaN. */
    r = {{0, 0, 0}, {NAN, 0, 0}};
    ctxr_adjust_values(r, v);
    EXPECT_TRUE(std::isnan(v[0]));
}

TEST_F(ContextRules, ApplyNamesLooksUpInTheDictionarysSet)
{
    // Slot 0 requires x[0] to be phoneme 1 (k), and slot 4, code 8, requires y[1] to equal x[1].
    RuleBytes r = {{11, 0, 0, 0, 8, 0}, {1, 0, 0, 0, 0, 0}, {0, 0, 0}, {9.0f, 0, 0}};
    DictPtr d = load(byte_form({r}));
    ASSERT_TRUE(d);
    set.reset(); /* the dictionary keeps its own set */
    const char* x[3] = {"k", "n", "a"};
    const char* y[3] = {"sil", "n", "e"};
    // Both hold for k and n/n, giving 9. With t in y2[1] the same-phoneme test fails and no rule
    // matches.
    EXPECT_EQ(ctxr_apply_names(d.get(), x, y).value[0], 9.0f);
    const char* y2[3] = {"sil", "t", "e"};
    EXPECT_EQ(ctxr_apply_names(d.get(), x, y2).value[0], 0.0f);
    int32_t xi[3], yi[3];
    for (int k = 0; k < 3; k++) {
        xi[k] = phset_index_of(d->phonemes, x[k]);
        yi[k] = phset_index_of(d->phonemes, y[k]);
    }
    EXPECT_EQ(ctxr_apply(d.get(), xi, yi).value[0], 9.0f);
    // The test expects freeing NULL to return without effect.
    ctxr_free(NULL);
}

} // namespace test_ctxrules_cpp
