/*
 * Checks the JSON reader for voice transform tables, target lists and single transforms. Each test
 * parses a document, passes the cJSON tree to a reader, deletes the tree and then inspects the
 * result, so any value that passes was copied out of cJSON. Warnings on stderr are captured and
 * compared as exact text. The cases pin down defaults for absent, null or wrongly typed values,
 * case-insensitive keys where the first match wins, and a faulty target dropping its list while
 * the table read goes on.
 */
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <string>

#include "offline/vxjson.h"

namespace test_vxjson_cpp
{

namespace {

struct Read {
    VoiceTransformTable *t = nullptr;
    std::string err;
};

// A null text skips parsing and hands the reader a null root, which must still give a table;
// stderr is captured only around the table read, so the returned text holds only the reader's
// warnings.
Read read_doc(const char *text)
{
    cJSON *root = text ? cJSON_Parse(text) : nullptr;
    if (text) EXPECT_NE(root, nullptr) << text;
    testing::internal::CaptureStderr();
    Read r;
    r.t = vxf_json_read_table(root);
    r.err = testing::internal::GetCapturedStderr();
    cJSON_Delete(root);  // every value must have been copied
    return r;
}

// Each warning ends in a newline, so several can be joined and compared against the whole capture.
const char *kSrc = "Warning: missing attribute \"source_f0\"\n";
const char *kTargets = "Warning: missing attribute \"targets\"\n";
const char *kTf0 = "Warning: missing attribute \"target_f0\"\n";
const char *kTransform = "Warning: missing attribute \"transform\"\n";

TEST(VxJson, TableCasesAndTheirMessages)
{
    // From the cases: a non-array transform_list gives no entries, a null transform_global still
    // yields a global, and a non-object entry such as 5 still counts and warns about source_f0.
    struct Case {
        const char *doc;
        int n;
        std::string err;
        bool global;
    } cases[] = {
        {nullptr, 0, "", false},
        {"{}", 0, "", false},
        {"{\"transform_list\": []}", 0, "", false},
        {"{\"transform_list\": 7}", 0, "", false},
        {"{\"transform_global\": null}", 0, "", true},
        {"{\"transform_list\": [{}]}", 1, kSrc, false},
        {"{\"transform_list\": [{\"source_f0\": 220}]}", 1, kTargets, false},
        {"{\"transform_list\": [{\"source_f0\": 220, \"targets\": []}]}", 1, "", false},
        {"{\"transform_list\": [{\"source_f0\": 1, \"targets\": [{}]}]}", 1, kTf0, false},
        {"{\"transform_list\": [{\"source_f0\": 1, \"targets\": [{\"target_f0\": 2}]}]}", 1, kTransform, false},
        {"{\"transform_list\": [5, {\"targets\": []}, {\"source_f0\": 3}]}", 3,
         std::string(kSrc) + kSrc + kTargets, false},
    };
    for (const Case &c : cases) {
        Read r = read_doc(c.doc);
        SCOPED_TRACE(c.doc ? c.doc : "NULL");
        ASSERT_NE(r.t, nullptr);
        EXPECT_EQ(r.t->n, c.n);
        EXPECT_EQ(r.t->nspec, 1025);
        EXPECT_EQ(r.t->npsd, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.t->global != nullptr, c.global);
        // An empty target list must come from a literal empty array in the document; a null target
        // list passes whatever the document holds.
        for (int i = 0; i < r.t->n; i++)
            if (r.t->targets[i] == nullptr || r.t->targets[i]->n == 0)
                EXPECT_TRUE(r.t->targets[i] == nullptr || std::string(c.doc).find("[]") != std::string::npos);
        vxf_table_free(r.t);
    }
}

TEST(VxJson, DroppedListStopsAtTheFaultyTargetAndReadingGoesOn)
{
    // The first entry's second target lacks a transform, dropping that entry's whole list; the
    // second entry spells source_f0 twice and gives targets as an object whose last transform is
    // the number 5, read as defaults.
    Read r = read_doc(
        "{\"transform_list\": ["
        " {\"source_f0\": 100, \"targets\": [{\"target_f0\": 1, \"transform\": {}},"
        "   {\"target_f0\": 2}, {\"target_f0\": 3}]},"
        " {\"SOURCE_F0\": 200, \"source_f0\": 999, \"targets\": {\"a\": {\"target_f0\": 5, \"transform\": {}},"
        "   \"b\": {\"target_f0\": 6, \"transform\": 5}}}]}");
    ASSERT_NE(r.t, nullptr);
    EXPECT_EQ(r.err, kTransform);  // one line: the third target is not examined
    ASSERT_EQ(r.t->n, 2);
    EXPECT_EQ(r.t->source_f0[0], 100.0f);
    EXPECT_EQ(r.t->targets[0], nullptr);
    EXPECT_EQ(r.t->source_f0[1], 200.0f);  // first match, case ignored
    ASSERT_NE(r.t->targets[1], nullptr);
    ASSERT_EQ(r.t->targets[1]->n, 2);  // an object is walked member by member
    EXPECT_EQ(r.t->targets[1]->target_f0[0], 5.0f);
    EXPECT_EQ(r.t->targets[1]->target_f0[1], 6.0f);
    EXPECT_EQ(r.t->targets[1]->transforms[1]->formant_scale, 1.0f);
    vxf_table_free(r.t);

    // The first element lacks target_f0, so the call fails without reaching the second; a null
    // array instead gives an empty list, not null.
    cJSON *arr = cJSON_Parse("[{\"transform\": {}}, {\"target_f0\": 1}]");
    testing::internal::CaptureStderr();
    EXPECT_EQ(vxf_json_read_targets(arr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kTf0);  // only the first missing key
    cJSON_Delete(arr);
    VoiceTransformTargets *empty = vxf_json_read_targets(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->n, 0);
    vxf_targets_free(empty);
}

TEST(VxJson, TransformPairsAndScale)
{
    // From the cases: an odd flat rd_map drops its last value (five numbers give two pairs),
    // nested pairs read as one pair of zeros, a string formant_scale reads as 0, and an empty
    // vt_filter still allocates arrays.
    struct Case {
        const char *doc;
        int n_rd;
        float x1, y1;  // last pair of rd_map when n_rd > 0
        bool vt_arrays;
        int n_vt;
        float scale;
    } cases[] = {
        {"{\"rd_map\": [1.0, 1.1, 2.0, 2.3, 3.0]}", 2, 2.0f, 2.3f, false, 0, 1.0f},
        {"{\"rd_map\": [[1.0, 1.1], [2.0, 2.3]]}", 1, 0.0f, 0.0f, false, 0, 1.0f},
        {"{\"vt_filter\": [], \"formant_scale\": 0}", 0, 0, 0, true, 0, 0.0f},
        {"{\"vt_filter\": [100, -3], \"formant_scale\": \"1.5\"}", 0, 0, 0, true, 1, 0.0f},
        {"{\"FORMANT_SCALE\": 1.25, \"formant_scale\": 2}", 0, 0, 0, false, 0, 1.25f},
        {"[1, 2, 3]", 0, 0, 0, false, 0, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.doc);
        cJSON *o = cJSON_Parse(c.doc);
        VoiceTransform *v = vxf_json_read_transform(o);
        cJSON_Delete(o);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->n_rd, c.n_rd);
        if (c.n_rd > 0) {
            EXPECT_EQ(v->rd_x[c.n_rd - 1], c.x1);
            EXPECT_EQ(v->rd_y[c.n_rd - 1], c.y1);
        } else if (std::string(c.doc).find("rd_map") == std::string::npos) {
            EXPECT_EQ(v->rd_x, nullptr);
        }
        EXPECT_EQ(v->vt_x != nullptr, c.vt_arrays);
        EXPECT_EQ(v->n_vt, c.n_vt);
        EXPECT_EQ(v->n_noise, 0);
        EXPECT_EQ(v->noise_x, nullptr);
        EXPECT_EQ(v->vt_on_grid, nullptr);
        EXPECT_EQ(v->formant_scale, c.scale);
        vxf_free(v);
    }
    VoiceTransform *none = vxf_json_read_transform(nullptr);
    EXPECT_EQ(none->formant_scale, 1.0f);
    vxf_free(none);
}

TEST(VxJson, ValuesStaySingleAndInDocumentOrder)
{
    // Duplicate and unsorted target F0s stay as given, a null transform brings no warning, and a
    // null source_f0 and targets read as 0 and an empty list.
    Read r = read_doc(
        "{\"transform_list\": [{\"source_f0\": 0.1, \"targets\": [{\"target_f0\": 300, \"transform\": null},"
        " {\"target_f0\": 100, \"transform\": {}}, {\"target_f0\": 100, \"transform\": {}}]},"
        " {\"source_f0\": null, \"targets\": null}]}");
    ASSERT_NE(r.t, nullptr);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.t->source_f0[0], 0.1f);
    const VoiceTransformTargets *t = r.t->targets[0];
    ASSERT_EQ(t->n, 3);
    EXPECT_EQ(t->target_f0[0], 300.0f);
    EXPECT_EQ(t->target_f0[1], 100.0f);
    EXPECT_EQ(t->target_f0[2], 100.0f);
    EXPECT_EQ(r.t->source_f0[1], 0.0f);
    ASSERT_NE(r.t->targets[1], nullptr);
    EXPECT_EQ(r.t->targets[1]->n, 0);
    vxf_table_free(r.t);
}

}  // namespace

} // namespace test_vxjson_cpp
