/*
 * Tests for loading binary files of little-endian floats into matrices of frames, one row per
 * frame and one column per order value, alone through acp_load_matrix or as a set through
 * acp_load_set. The fixture makes a fresh temporary directory per test, write() puts files into it
 * and records them, and TearDown deletes those files and the directory. Error messages on stderr
 * are captured and compared word for word where the test fixes their text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "frontend/acparams.h"

namespace test_acparams_cpp
{

namespace {

// Compares floats by their bits, so a NaN payload or a negative zero can be checked exactly where
// == would fail.
uint32_t fbits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

class AcousticParams : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/lirenta_acp_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        // acp_make_path joins directory and name with no separator, so the slash must end dir.
        dir += "/";
    }
    void TearDown() override
    {
        // Only recorded files are unlinked; rmdir fails on a directory that still holds anything
        // else.
        for (const std::string& f : files) unlink(f.c_str());
        rmdir(dir.c_str());
    }
    /* Writes raw little-endian bytes of the floats, plus extra bytes. */
    std::string write(const char* name, const std::vector<float>& v, size_t extra = 0)
    {
        std::string path = dir + name + ".par";
        FILE* f = fopen(path.c_str(), "wb");
        for (float x : v) {
            uint32_t u = fbits(x);
            // Lowest byte first, so the file is little-endian whatever the host byte order.
            unsigned char b[4] = {(unsigned char)u, (unsigned char)(u >> 8),
                                  (unsigned char)(u >> 16), (unsigned char)(u >> 24)};
            fwrite(b, 1, 4, f);
        }
        // Zero bytes appended to make a size that is not a whole number of frames.
        for (size_t i = 0; i < extra; i++) fputc(0, f);
        fclose(f);
        files.push_back(path);
        return path;
    }
    AcousticParamSet* make_set(const std::vector<std::string>& names)
    {
        AcousticParamSet* set = acp_set_new((int32_t)names.size());
        for (size_t i = 0; i < names.size(); i++)
            set->paths[i] = acp_make_path(dir.c_str(), names[i].c_str(), "par");
        return set;
    }
    std::string dir;
    std::vector<std::string> files;
};

} // namespace

TEST_F(AcousticParams, FramesFollowTheOrder)
{
    std::string p = write("six", {1, 2, 3, 4, 5, 6});
    testing::internal::CaptureStderr();
    // 6 floats are 24 bytes; order 3 gives 12-byte frames, so 2 rows, filled in file order: row 1
    // starts at value 4.
    AcousticParamMatrix* m = acp_load_matrix(p.c_str(), 3, 0.005f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->rows, 2);
    EXPECT_EQ(m->cols, 3);
    EXPECT_EQ(m->hop, 0.005f);
    EXPECT_EQ(m->values[0][0], 1.0f);
    EXPECT_EQ(m->values[0][2], 3.0f);
    EXPECT_EQ(m->values[1][0], 4.0f);
    EXPECT_EQ(m->values[1][2], 6.0f);
    acp_free_matrix(m);

    /* 24 bytes are not a whole number of 16-byte frames. */
    testing::internal::CaptureStderr();
    EXPECT_EQ(acp_load_matrix(p.c_str(), 4, 0.005f), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: the size of " + p + " does not match with the dimension.\n");

    /* With one value per frame every multiple of 4 loads. */
    m = acp_load_matrix(p.c_str(), 1, 0.01f);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->rows, 6);
    acp_free_matrix(m);
}

TEST_F(AcousticParams, EmptyFileOddValuesAndOddHops)
{
    std::string empty = write("empty", {});
    testing::internal::CaptureStderr();
    // A zero-byte file is a whole number (zero) of frames: it loads as an empty matrix with no
    // message, and the hop is stored even when it is 0.
    AcousticParamMatrix* m = acp_load_matrix(empty.c_str(), 5, 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->rows, 0);
    EXPECT_EQ(m->hop, 0.0f);
    acp_free_matrix(m);

    float nan_payload;
    uint32_t nb = 0x7FA00001u;
    memcpy(&nan_payload, &nb, 4);
    std::string odd = write("odd", {nan_payload, INFINITY, -0.0f, -INFINITY});
    // The values must come back bit for bit, and a negative hop is stored as given.
    m = acp_load_matrix(odd.c_str(), 2, -1.0f);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->hop, -1.0f);
    EXPECT_EQ(fbits(m->values[0][0]), nb);
    EXPECT_EQ(fbits(m->values[0][1]), fbits(INFINITY));
    EXPECT_EQ(fbits(m->values[1][0]), 0x80000000u);
    EXPECT_EQ(fbits(m->values[1][1]), fbits(-INFINITY));
    acp_free_matrix(m);
    acp_free_matrix(NULL);
}

TEST_F(AcousticParams, SetKeepsGoingPastFailedEntries)
{
    write("u0", {1, 2, 3, 4});
    // 16 + 4 = 20 bytes is not a multiple of the 8-byte frames of order 2, so this entry fails.
    write("u1", {1, 2, 3, 4}, 4); /* 4 x 2 x 2 + 4 bytes */
    write("u3", {9, 8});
    AcousticParamSet* set = make_set({"u0", "u1", "missing", "u3"});
    testing::internal::CaptureStderr();
    acp_load_set(set, 2, 0.01f);
    std::string err = testing::internal::GetCapturedStderr();
    // Messages follow the entry order, and later entries still load after a failed or missing one.
    EXPECT_EQ(err, "Error: the size of " + dir + "u1.par does not match with the dimension.\n"
                   "Error: file " + dir + "missing.par not found.\n");
    ASSERT_EQ(set->count, 4);
    ASSERT_TRUE(set->matrices[0]);
    EXPECT_EQ(set->matrices[0]->rows, 2);
    EXPECT_EQ(set->matrices[1], nullptr);
    EXPECT_EQ(set->matrices[2], nullptr);
    ASSERT_TRUE(set->matrices[3]);
    EXPECT_EQ(set->matrices[3]->values[0][1], 8.0f);
    acp_free_set(set);
}

TEST_F(AcousticParams, OrderBelowOneLoadsNothing)
{
    write("u0", {1, 2, 3, 4});
    // Orders below one give null matrices without any message.
    for (int32_t cols : {0, -1, INT32_MIN}) {
        AcousticParamSet* set = make_set({"u0"});
        testing::internal::CaptureStderr();
        acp_load_set(set, cols, 0.01f);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(set->matrices[0], nullptr);
        acp_free_set(set);
    }
    /* A huge order does not overflow the frame size. */
    AcousticParamSet* set = make_set({"u0"});
    testing::internal::CaptureStderr();
    acp_load_set(set, INT32_MAX, 0.01f);
    // Only the null result is checked here; any message is captured and dropped.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(set->matrices[0], nullptr);
    acp_free_set(set);
}

TEST_F(AcousticParams, DirectoryIsNotAFile)
{
    testing::internal::CaptureStderr();
    AcousticParamMatrix* m = acp_load_matrix(dir.c_str(), 1, 0.01f);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m, nullptr);
    // Only that some message appears is required, not its text.
    EXPECT_FALSE(err.empty());
}

TEST_F(AcousticParams, EmptySetAndPaths)
{
    AcousticParamSet* set = acp_set_new(0);
    ASSERT_TRUE(set);
    acp_load_set(set, 3, 0.01f);
    EXPECT_EQ(set->count, 0);
    acp_free_set(set);
    acp_free_set(NULL);
    // A count of zero makes an empty set, a negative count none.
    EXPECT_EQ(acp_set_new(-1), nullptr);
    char* p = acp_make_path("/data/voice", "a_01", "mcep");
    // The extension follows a dot; nothing is inserted between directory and name.
    EXPECT_STREQ(p, "/data/voicea_01.mcep");
    free(p);
}

} // namespace test_acparams_cpp
