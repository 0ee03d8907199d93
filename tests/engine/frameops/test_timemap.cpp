#include <gtest/gtest.h>
#include <math.h>
#include <memory>
#include <vector>

#include "frameops/timemap.h"

namespace test_timemap_cpp
{

typedef std::vector<float> Vec;
struct MapDeleter {
    void operator()(TimeMap* m) const { tmap_free(m); }
};
typedef std::unique_ptr<TimeMap, MapDeleter> Map;

static Vec entries(const TimeMap* m) { return Vec(m->pos, m->pos + (m->length > 0 ? m->length : 0)); }

static Map from_vec(const Vec& v, int source_length)
{
    Map m(tmap_identity((int)v.size()));
    for (size_t i = 0; i < v.size(); i++) m->pos[i] = v[i];
    m->source_length = source_length;
    return m;
}

static void expect_entries(const TimeMap* m, const Vec& want, float tol)
{
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->length, (int)want.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(m->pos[i], want[i], tol) << "i=" << i;
}

TEST(TimeMap, IdentityAndLinear)
{
    Map id(tmap_identity(13));
    ASSERT_EQ(id->length, 13);
    EXPECT_EQ(id->source_length, 13);
    for (int i = 0; i < 13; i++) EXPECT_NEAR(id->pos[i], (float)i, 1e-6f * i);
    /* The division comes first: entry 7 is not exactly 7. */
    EXPECT_EQ(id->pos[7], 7.0000005f);

    Map lin(tmap_linear(4, 10));
    EXPECT_EQ(entries(lin.get()), (Vec{0, 2.5f, 5, 7.5f}));
    EXPECT_EQ(lin->source_length, 10);

    Map empty(tmap_identity(0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length, 0);
}

TEST(TimeMap, RaisedCosine)
{
    struct Case {
        int n, m;
        float curvature;
        Vec want;
    } cases[] = {
        {4, 2, 0.0f, {0, 0.5f, 1, 1}},
        {4, 4, 0.5f, {0, 1.773312f, 2.796477f, 3}},
        /* Strong curvature: entries hit the clamp early and fall back. */
        {9, 9, 1.0f, {0, 2.755054f, 4.970289f, 6.536168f, 7.483315f, 7.920189f, 8, 7.997455f, 8}},
        {1, 1, 0.3f, {0}},
        {1, 7, -0.4f, {0}},
        {5, 6, NAN, {5, 5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << "," << c.m << "," << c.curvature);
        Map r(tmap_raised_cosine(c.n, c.m, c.curvature));
        expect_entries(r.get(), c.want, 2e-6f);
        EXPECT_EQ(r->source_length, c.m);
    }
    /* Curvature 0 is the linear map limited to m - 1. */
    Map r(tmap_raised_cosine(50, 37, 0.0f)), lin(tmap_linear(50, 37));
    for (int i = 0; i < 50; i++) EXPECT_NEAR(r->pos[i], fminf(lin->pos[i], 36.0f), 1e-5f) << i;
}

TEST(TimeMap, ConcatComposeInvert)
{
    Map a(tmap_identity(3)), b(tmap_linear(2, 5));
    Map c(tmap_concat(a.get(), b.get()));
    expect_entries(c.get(), {0, 1, 2, 3, 5.5f}, 1e-6f);
    EXPECT_EQ(c->source_length, 8);

    /* Both ends follow b's nearest segment as a straight line. */
    Map qa = from_vec({-1, 0.5f, 2, 7}, 4), qb = from_vec({10, 12, 14, 20}, 21);
    Map comp(tmap_compose(qa.get(), qb.get()));
    expect_entries(comp.get(), {8, 11, 14, 44}, 1e-5f);
    EXPECT_EQ(comp->source_length, 21);

    Map inv(tmap_invert(from_vec({0, 0.5f, 1, 3}, 4).get()));
    expect_entries(inv.get(), {0, 2, 2.5f, 3}, 1e-6f);
    EXPECT_EQ(inv->source_length, 4);

    /* Nothing to look up in: refused. */
    Map none(tmap_identity(0));
    EXPECT_EQ(tmap_compose(qa.get(), none.get()), nullptr);
    EXPECT_EQ(tmap_invert(none.get()), nullptr);
}

static Map knots(const Vec& src, const Vec& out, int n, int m, int smooth)
{
    return Map(tmap_from_knot_arrays(src.data(), out.data(), (int)src.size(), n, m, smooth));
}

TEST(TimeMap, KnotMapsWithoutSmoothing)
{
    Map one = knots({7.5f}, {3}, 6, 10, 0);
    expect_entries(one.get(), Vec(6, 7.5f), 0);

    Vec want;
    for (int i = 0; i <= 20; i++) want.push_back(0.5f * i);
    for (int i = 11; i <= 20; i++) want.push_back((float)i);
    expect_entries(knots({0, 10, 20}, {0, 20, 30}, 31, 21, 0).get(), want, 1e-5f);

    /* Two knots at one output position: the first one's source position. */
    Map same = knots({0, 5, 8, 12}, {0, 10, 10, 14}, 15, 13, 0);
    EXPECT_NEAR(same->pos[10], 5.0f, 1e-6f);
    EXPECT_NEAR(same->pos[11], 9.0f, 1e-5f);

    Map single = knots({4, 8}, {2, 6}, 1, 9, 0);
    expect_entries(single.get(), {2}, 1e-6f);

    EXPECT_EQ(tmap_from_knot_arrays(nullptr, nullptr, 0, 5, 5, 0), nullptr);
}

TEST(TimeMap, SmoothedKnotMap)
{
    /* Knots (100, 0), (130, 45), (160, 75) as (source, output). */
    Map s = knots({100, 130, 160}, {0, 45, 75}, 75, 160, 1);
    ASSERT_EQ(s->length, 75);
    EXPECT_EQ(s->source_length, 160);
    EXPECT_NEAR(s->pos[0], 100.0f, 1e-4f);
    EXPECT_NEAR(s->pos[1], 100.99f, 0.006f);
    EXPECT_NEAR(s->pos[2], 101.97f, 0.006f);
    /* About 0.49 source frames per output frame mid-interval. */
    EXPECT_NEAR(s->pos[13], 110.60f, 0.006f);
    EXPECT_NEAR(s->pos[14], 111.09f, 0.006f);
    EXPECT_NEAR(s->pos[15], 111.58f, 0.006f);
    EXPECT_NEAR(s->pos[44], 129.02f, 0.006f);
    /* From the knot at 45 on, one frame per frame up to 159: frames past the
     * last knot's frame drop out, the last entry is not 160. */
    for (int i = 45; i < 75; i++) EXPECT_NEAR(s->pos[i], 85.0f + i, 2e-4f) << i;

    Map u = knots({100, 130, 160}, {0, 45, 75}, 75, 160, 0);
    for (int i = 0; i <= 45; i++) EXPECT_NEAR(u->pos[i], 100.0f + i * 2.0f / 3.0f, 1e-4f) << i;
    for (int i = 45; i < 75; i++) EXPECT_NEAR(u->pos[i], 85.0f + i, 1e-4f) << i;

    /* Compressed first interval: the map passes the second knot at output
     * frame 10 and moves on at 1 frame per frame. */
    Map cmp = knots({100, 130, 160}, {0, 10, 40}, 40, 160, 1);
    EXPECT_NEAR(cmp->pos[10], 130.0f, 1e-3f);
    for (int i = 1; i < 40; i++) EXPECT_GT(cmp->pos[i], cmp->pos[i - 1]) << i;

    /* Refusals and degenerate smoothing. */
    EXPECT_EQ(tmap_from_knot_arrays(Vec{0, 4}.data(), Vec{0, 4}.data(), 2, 5, 0, 1), nullptr);
    Map lone = knots({3}, {0}, 4, 10, 1);
    expect_entries(lone.get(), Vec(4, 3.0f), 0);
    /* Both knots in one source frame: no frame covered, the first knot holds. */
    Map narrow = knots({2, 2.5f}, {0, 6}, 3, 10, 1);
    expect_entries(narrow.get(), Vec(3, 2.0f), 0);
}

TEST(TimeMap, SquareRoot)
{
    Map id(tmap_identity(17));
    Map r(tmap_sqrt(id.get()));
    ASSERT_EQ(r->length, 17);
    EXPECT_EQ(r->source_length, 17);
    for (int i = 0; i < 17; i++) EXPECT_NEAR(r->pos[i], (float)i, 2e-6f * (i + 1));

    Map plus2 = from_vec({2, 3, 4, 5, 6, 7}, 8);
    Map half(tmap_sqrt(plus2.get()));
    expect_entries(half.get(), {1, 2, 3, 4, 5, 6}, 1e-4f);
    EXPECT_EQ(half->source_length, 6);

    /* r after r comes close to a for a smooth stretch. */
    Map lin(tmap_linear(40, 90));
    Map root(tmap_sqrt(lin.get()));
    Map twice(tmap_compose(root.get(), root.get()));
    for (int i = 0; i < 40; i++) EXPECT_NEAR(twice->pos[i], lin->pos[i], 0.05f) << i;
}

/* The algebra the render driver relies on: composing a map with its inverse
 * comes back to the identity within a frame, and concatenation adds lengths
 * and source lengths. */
TEST(TimeMap, InverseCompositionAndLengths)
{
    std::vector<Map> maps;
    maps.push_back(knots({100, 130, 160}, {0, 45, 75}, 75, 160, 1));
    maps.push_back(knots({0, 12, 40}, {0, 30, 48}, 48, 40, 1));
    maps.push_back(Map(tmap_linear(31, 57)));
    maps.push_back(Map(tmap_raised_cosine(64, 64, 0.3f)));
    for (size_t k = 0; k < maps.size(); k++) {
        SCOPED_TRACE(k);
        const TimeMap* a = maps[k].get();
        Map inv(tmap_invert(a));
        ASSERT_EQ(inv->length, a->source_length);
        EXPECT_EQ(inv->source_length, a->length);
        /* a(a^-1(j)) = j over the source frames that a reaches. */
        Map back(tmap_compose(inv.get(), a));
        ASSERT_EQ(back->length, a->source_length);
        for (int j = 0; j < back->length; j++)
            if (j >= a->pos[0] && j <= a->pos[a->length - 1]) EXPECT_NEAR(back->pos[j], (float)j, 1.0f) << j;
        /* a^-1(a(i)) = i over the output frames. */
        Map fwd(tmap_compose(a, inv.get()));
        for (int i = 0; i < a->length; i++)
            if (a->pos[i] <= inv->length - 1) EXPECT_NEAR(fwd->pos[i], (float)i, 1.0f) << i;

        Map cat(tmap_concat(a, inv.get()));
        EXPECT_EQ(cat->length, a->length + inv->length);
        EXPECT_EQ(cat->source_length, a->source_length + inv->source_length);
        for (int i = 0; i < inv->length; i++)
            EXPECT_EQ(cat->pos[a->length + i], inv->pos[i] + (float)a->source_length);
    }
}

/* The knot list as the render driver passes it: a HarmonicRecord with the
 * source positions in the amplitudes and the output positions in the
 * phases. Three marks of a segment, frame period T. */
TEST(TimeMap, KnotRecordAndScaling)
{
    const float T = 0.005f, x0 = 0.1f, x1 = 0.25f, x2 = 0.4f, d1 = 0.3f, d2 = 0.1f;
    HarmonicRecord* k = harm_new(3);
    const float src[3] = {x0, x1, x2}, out[3] = {0, d1, d1 + d2};
    for (int i = 0; i < 3; i++) {
        k->ampl[i] = src[i];
        k->phase[i] = out[i];
    }
    tmap_scale_knots(k, 1.0f / T);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(k->ampl[i], src[i] * (1.0f / T));
        EXPECT_EQ(k->phase[i], out[i] * (1.0f / T));
    }
    int n = (int)ceilf((d1 + d2) / T), m = (int)ceilf(x2 / T);
    Map fromrec(tmap_from_knots(k, n, m, 1));
    Map fromarr = knots(Vec(k->ampl, k->ampl + 3), Vec(k->phase, k->phase + 3), n, m, 1);
    EXPECT_EQ(entries(fromrec.get()), entries(fromarr.get()));
    EXPECT_NEAR(fromrec->pos[0], x0 / T, 1e-4f);
    EXPECT_NEAR(fromrec->pos[60], x1 / T, 2e-3f);

    k->nhar = 0;
    tmap_scale_knots(k, 3.0f);
    EXPECT_EQ(k->ampl[0], src[0] * (1.0f / T));
    EXPECT_EQ(tmap_from_knots(k, 4, 4, 0), nullptr);
    harm_free(k);
}

} // namespace test_timemap_cpp
