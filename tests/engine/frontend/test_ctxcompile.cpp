/*
 * Tests for compiling rule text into a context-rule dictionary. They cover how text splits into
 * lines, how each line parses into six predicate tokens and three result items, how comments and
 * rejected lines are skipped, and that a dictionary survives a store and load unchanged. The
 * RuleText fixture builds a fresh test phone set for each test and compiles text against it.
 * stored() turns a dictionary's byte form into a std::string, so two dictionaries can be compared
 * with ==. The tests expect a compiled dictionary to hold its own clone of the phone set, never
 * the caller's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/rng.h"
#include "frontend/ctxcompile.h"
#include "frontend_util.h"

namespace test_ctxcompile_cpp
{

namespace {

// Copies the buffer from ctxr_store_bytes into a string and releases it with free; an empty
// dictionary stores as four zero bytes, its rule count.
std::string stored(const ContextRuleDict* d)
{
    int32_t len = 0;
    char* buf = ctxr_store_bytes(d, &len);
    std::string s(buf, buf + len);
    free(buf);
    return s;
}

class RuleText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Seeds the shared generator with a fixed value, so each test starts from the same state
        // whatever ran before.
        rng_srand(1);
        set.reset(make_test_phoneset());
        ASSERT_TRUE(set);
    }
    // Wraps the result in DictPtr so the dictionary is released at the end of the test; a NULL
    // result gives an empty pointer that ASSERT_TRUE catches.
    DictPtr compile(const char* text) { return DictPtr(ctxr_compile(set.get(), text)); }
    SetPtr set;
};

// X fills argument entries that are never compared: only slots coded CTXR_PHONEME have their
// argument checked, and every other slot must hold 0.
const int32_t X = -99; /* "any value": arguments that are not checked */

} // namespace

TEST(RuleSeparators, Classes)
{
    // Walks every char value, negative ones included, so bytes above 0x7F are covered where char
    // is signed.
    for (int c = -128; c < 128; c++) {
        char ch = (char)c;
        EXPECT_EQ(ctxr_is_line_break(ch), ch == '\r' || ch == '\n');
        EXPECT_EQ(ctxr_is_piece_separator(ch), ch == ',');
        EXPECT_EQ(ctxr_is_item_separator(ch), ch == ':');
    }
}

TEST_F(RuleText, LineSyntaxTable)
{
    /* a = 0, k = 1, "" falls wherever the empty name hashes, a:b = 10 */
    const int32_t empty_name = phset_index_of(set.get(), "");
    // The rows give the token codes: * 0, *cd 1, *st 2, *sv 3, *v 4, *vv 5, *c 6, ! 7, = 8, ~ 9, -
    // 10, /name/ 11 and any unknown token 12. Result items read a leading number and ignore the
    // rest: "=1.5" sets assign 1 with value 1.5, "1e2" gives 100, "-0x10" gives -16, "1.5abc"
    // gives 1.5 and "abc" gives 0. A trailing ":" is accepted, but a trailing ", " or a fourth
    // item rejects the line.
    struct Case {
        const char* line;
        bool accepted;
        int code[6];
        int32_t arg[6];
        int32_t assign[3];
        float value[3];
        const char* messages;
    } cases[] = {
        {"* * *, * * *, 1:2:3", true, {0, 0, 0, 0, 0, 0}, {X}, {0, 0, 0}, {1, 2, 3}, ""},
        {"  *c   *cd *st ,  *sv *v *vv  ,  =1.5 : -2 : 0.25  ", true, {6, 1, 2, 3, 4, 5},
         {X}, {1, 0, 0}, {1.5f, -2, 0.25f}, ""},
        {"! = ~,- /a/ /k/,1:2:3,", true, {7, 8, 9, 10, 11, 11}, {X, X, X, X, 0, 1}, {0, 0, 0},
         {1, 2, 3}, ""},
        {"* * *, * * *, 1:2:3, ", false, {}, {}, {}, {}, ""},
        {"* * *, * * *, 1:2:3,,", false, {}, {}, {}, {}, ""},
        {"* * *, * * *, 1:2:3 :", true, {0, 0, 0, 0, 0, 0}, {X}, {0, 0, 0}, {1, 2, 3}, ""},
        {"* * *, * * *, 1:2:", false, {}, {}, {}, {}, ""},
        {"* * *, * * *, 1:2:3:4", false, {}, {}, {}, {}, ""},
        {"* * *,* * *,1::3", true, {0, 0, 0, 0, 0, 0}, {X}, {0, 0, 0}, {1, 0, 3}, ""},
        {"* * *,* * *,:::", true, {0, 0, 0, 0, 0, 0}, {X}, {0, 0, 0}, {0, 0, 0}, ""},
        {"* * *,* * *,=1: =2:=3", true, {0, 0, 0, 0, 0, 0}, {X}, {1, 0, 1}, {1, 0, 3}, ""},
        {"* * *,* * *,=:1e2:-0x10", true, {0, 0, 0, 0, 0, 0}, {X}, {1, 0, 0}, {0, 100, -16}, ""},
        {"* * *,* * *,abc:1.5abc: 7 ", true, {0, 0, 0, 0, 0, 0}, {X}, {0, 0, 0}, {0, 1.5f, 7},
         ""},
        {"*\t* *,* * *,1:2:3", false, {}, {}, {}, {}, ""},
        {"*\t* * *,* * *,1:2:3", true, {12, 0, 0, 0, 0, 0}, {X}, {0, 0, 0}, {1, 2, 3},
         "Unknown token *\t*\n"},
        {"** *V a,/a/ * *,0:0:0", true, {12, 12, 12, 11, 0, 0}, {X, X, X, 0, X, X}, {0, 0, 0},
         {0, 0, 0}, "Unknown token **\nUnknown token *V\nUnknown token a\n"},
        {"/kx /a / , /a:b/ * *,0:0:0", true, {11, 11, 11, 11, 0, 0},
         {1, empty_name, empty_name, 10, X, X}, {0, 0, 0}, {0, 0, 0}, ""},
        {"foo bar, * * *, 1:2:3", false, {}, {}, {}, {}, ""},
        {"", false, {}, {}, {}, {}, ""},
        {",", false, {}, {}, {}, {}, ""},
        {"* * *,* * *", false, {}, {}, {}, {}, ""},
        {"* * * *,* * *,1:2:3", false, {}, {}, {}, {}, ""},
        {"* *,* * *,1:2:3", false, {}, {}, {}, {}, ""},
        {", * * *,* * *,1:2:3", false, {}, {}, {}, {}, ""},
        {"* * *,   ,1:2:3", false, {}, {}, {}, {}, ""},
        {"* * *,* * *,", false, {}, {}, {}, {}, ""},
    };
    for (const Case& c : cases) {
        RuleResult res;
        // Fills res with 0x5A bytes before parsing, so comparing it with the copy shows that a
        // rejected line wrote nothing into the result.
        memset(&res, 0x5A, sizeof res);
        RuleResult before = res;
        // Unknown tokens are reported on stderr, one "Unknown token" line each, yet the line is
        // still accepted, so the messages are checked separately from acceptance.
        testing::internal::CaptureStderr();
        ContextRule* rule = ctxr_parse_line(set.get(), c.line, &res);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.messages) << c.line;
        EXPECT_EQ(rule != NULL, c.accepted) << c.line;
        if (!rule) {
            EXPECT_EQ(memcmp(&res, &before, sizeof res), 0) << "result untouched: " << c.line;
            continue;
        }
        for (int s = 0; s < 6; s++) {
            // Predicate pointers are mapped back to their codes with ctxr_predicate_code, so the
            // table can state slots as small numbers.
            EXPECT_EQ(ctxr_predicate_code(rule->pred[s]), c.code[s]) << c.line << " slot " << s;
            if (c.code[s] == CTXR_PHONEME)
                EXPECT_EQ(rule->arg[s], c.arg[s]) << c.line << " slot " << s;
            else
                EXPECT_EQ(rule->arg[s], 0) << "unnamed slots hold 0: " << c.line;
        }
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(res.assign[k], c.assign[k]) << c.line << " item " << k;
            EXPECT_EQ(res.value[k], c.value[k]) << c.line << " item " << k;
        }
        // The parsed rule is the caller's to release with free.
        free(rule);
    }
}

TEST_F(RuleText, LoneSlashNamesTheEmptyString)
{
    RuleResult res;
    // A lone "/" and "//" both name the phoneme found under the empty string; slot 0 and slot 1
    // are checked against that lookup.
    ContextRule* rule = ctxr_parse_line(set.get(), "/ // *,* * *,1:1:1", &res);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->pred[0], (ContextPredicate)ctxr_pred_phoneme);
    EXPECT_EQ(rule->arg[0], phset_index_of(set.get(), ""));
    EXPECT_EQ(rule->arg[1], phset_index_of(set.get(), ""));
    free(rule);
}

TEST_F(RuleText, EmptyAndCommentOnlyTextsGiveNoRules)
{
    // A NULL text is accepted like an empty one. Each of these texts still yields a dictionary
    // that has cloned the set, returns an all-zero result and stores only a zero count.
    for (const char* text : {(const char*)"", "# only\n#comments\r\n", "\n\n\r", (const char*)NULL}) {
        DictPtr d = compile(text);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->rule_count, 0);
        ASSERT_TRUE(d->phonemes);
        EXPECT_NE(d->phonemes, set.get());
        int32_t x[3] = {0, 1, 2};
        RuleResult r = ctxr_apply(d.get(), x, x);
        EXPECT_EQ(r.assign[0] | r.assign[1] | r.assign[2], 0);
        EXPECT_EQ(r.value[0], 0.0f);
        EXPECT_EQ(stored(d.get()), std::string(4, '\0'));
    }
    // Without a phone set there is no dictionary, even for valid text.
    EXPECT_EQ(ctxr_compile(NULL, "* * *,* * *,1:2:3"), nullptr);
}

TEST_F(RuleText, LineBreakStylesCompileAlike)
{
    const char* a = "*v * *, * * *, 1:2:3";
    const char* b = "/k/ = *, - * *, =4:0:-1";
    std::string plain = std::string(a) + "\n" + b;
    std::string reference = stored(compile(plain.c_str()).get());
    // Each rule stores as 42 bytes after the 4-byte count, so two rules give 4 + 84 = 88 bytes.
    ASSERT_EQ(reference.size(), 4u + 2 * 42);
    // Trailing LF, CRLF, blank lines of mixed styles, a trailing comment and a lone CR must all
    // store the same bytes as the plain LF text.
    for (std::string text : {plain + "\n", std::string(a) + "\r\n" + b + "\r\n",
                             std::string(a) + "\n\n\r\n" + b + "\n\r\n",
                             std::string(a) + "\n" + b + "\n#tail", std::string(a) + "\r" + b}) {
        DictPtr d = compile(text.c_str());
        ASSERT_TRUE(d);
        EXPECT_EQ(stored(d.get()), reference) << text;
    }
    /* A NUL ends the text. */
    std::string with_nul = std::string(a) + "\n" + b + '\0' + "\n* * *,* * *,5:5:5";
    EXPECT_EQ(stored(compile(with_nul.c_str()).get()), reference);
}

TEST_F(RuleText, CommentsAndRejectedLinesTakeNoPlace)
{
    const char* text =
        "\n"                              /* empty first line: rejected */
        "# comment\n"
        "* * *, *v * *, 1:0:0\n"          /* rule A */
        "not a rule\n"                    /* rejected: not counted */
        "#* * *, * * *, 9:9:9\n"          /* comment even though a rule follows */
        " #* * *, * * *, 8:8:8\n"         /* handed to the parser: unknown token */
        "* * *, * * *, 2:0:0";            /* rule B, no final line break */
    testing::internal::CaptureStderr();
    DictPtr d = compile(text);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(d);
    EXPECT_EQ(err, "Unknown token #*\n");
    // The count is 3: rule A, the " #" line and rule B. The leading space keeps that line from
    // being a comment, so it parses with the unknown token "#*" and values 8:8:8. The empty line
    // and "not a rule" are rejected and not counted.
    ASSERT_EQ(d->rule_count, 3);
    for (int i = 0; i < 3; i++) ASSERT_TRUE(d->rules[i]) << i;
    EXPECT_EQ(d->results[0].value[0], 1.0f);
    EXPECT_EQ(d->results[1].value[0], 8.0f);
    EXPECT_EQ(d->results[2].value[0], 2.0f);
    // The unknown token gives slot 0 the none code, which is why that rule can never be chosen.
    EXPECT_EQ(ctxr_predicate_code(d->rules[1]->pred[0]), CTXR_NONE);
    /* A wins over B when both hold; B alone otherwise; the unknown-token rule
     * never wins. */
    int32_t x[3] = {1, 1, 1}, vowel_first[3] = {0, 1, 1};
    // y[0] = 0 is a vowel, so rule A's *v in slot 3 holds. With every index 1, A fails, the none
    // rule cannot hold, and B wins with 2.
    EXPECT_EQ(ctxr_apply(d.get(), x, vowel_first).value[0], 1.0f);
    EXPECT_EQ(ctxr_apply(d.get(), x, x).value[0], 2.0f);
}

TEST_F(RuleText, DictionaryOutlivesTheSetItWasCompiledWith)
{
    DictPtr d = compile("* /sil/ *, * * *, =3:0:0");
    // Dropping the fixture's set before use shows that names are looked up through the
    // dictionary's own clone.
    set.reset();
    ASSERT_TRUE(d);
    const char* x[3] = {"a", "sil", "a"};
    EXPECT_EQ(ctxr_apply_names(d.get(), x, x).value[0], 3.0f);
}

TEST_F(RuleText, CompileStoreLoadApplyGivesTheSameResults)
{
    const char* text =
        "# rules of a small inventory\n"
        "/sil/ * *, * * *, =0:0:0\n"
        "*v *c *, *v *c *, 0.5:-1:0\n"
        "= = =, * * *, -2:0.25:=1\n"
        "*cd ! *st, - ~ *vv, 1:2:3\n"
        "* /t/ *sv, * /nosuch/ *, =7:=8:=9\n"
        "*c * -, *c ~ *, -0.5:0:0.125\n"
        "* * *, /a:b/ * *, 4:4:4\n"
        "bogus * *, * * *, 9:9:9\n"
        "* * *, * * *, 0:-3:0.75\n";
    testing::internal::CaptureStderr();
    DictPtr compiled = compile(text);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(compiled);
    // All nine rule lines are kept, including the ones naming "/nosuch/", "/a:b/" and the unknown
    // token "bogus".
    ASSERT_EQ(compiled->rule_count, 9);
    std::string bytes = stored(compiled.get());
    DictPtr loaded(ctxr_load_bytes(set.get(), bytes.data(), (int32_t)bytes.size()));
    ASSERT_TRUE(loaded);
    // Storing the loaded dictionary must give back the exact bytes it was loaded from.
    EXPECT_EQ(stored(loaded.get()), bytes);
    /* Every context over the set's eleven phonemes and "no phoneme". */
    int hits[9] = {0};
    uint32_t state = 12345;
    for (int n = 0; n < 20000; n++) {
        int32_t x[3], y[3];
        for (int k = 0; k < 3; k++) {
            state = state * 1103515245u + 12345u;
            // (state >> 16) % 12 - 1 gives indices from -1 to 10: the eleven phonemes plus -1 for
            // an empty slot.
            x[k] = (int32_t)((state >> 16) % 12) - 1;
            state = state * 1103515245u + 12345u;
            y[k] = (int32_t)((state >> 16) % 12) - 1;
        }
        RuleResult a = ctxr_apply(compiled.get(), x, y);
        RuleResult b = ctxr_apply(loaded.get(), x, y);
        // Compiled and loaded dictionaries must give bitwise equal results and bitwise equal
        // adjusted values for every context drawn.
        ASSERT_EQ(memcmp(&a, &b, sizeof a), 0);
        float va[3] = {1.0f, 2.0f, 3.0f}, vb[3] = {1.0f, 2.0f, 3.0f};
        ctxr_adjust_values(a, va);
        ctxr_adjust_values(b, vb);
        ASSERT_EQ(memcmp(va, vb, sizeof va), 0);
        // A hit goes to the first rule whose stored result equals the returned one, so equal
        // results in two rules would credit the earlier rule.
        for (int i = 0; i < compiled->rule_count; i++)
            if (memcmp(&a, &compiled->results[i], sizeof a) == 0) { hits[i]++; break; }
    }
    /* The rules that can match were reached. */
    for (int i : {0, 1, 2, 5, 6, 8}) EXPECT_GT(hits[i], 0) << "rule " << i;
}

} // namespace test_ctxcompile_cpp
