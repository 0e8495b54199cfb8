// The terrain camera: angle tables, frustum planes, the box test and the
// visible tiles of a dataset.
#include "terrain/damcamera.h"
#include "terrain/datasetmgr.h"

#include "dds_files.h"
#include "support/t_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ddsfiles;

// Copies components 0 to 2 of frustum plane i into a vector, so one expectation can compare a
// whole plane; any further component of the plane row is left out of the comparison.
std::vector<int> Plane(const DamCamera& c, int i) { return {c.planes[i][0], c.planes[i][1], c.planes[i][2]}; }

// The angle tables hold cosine and sine scaled so that 64 stands for one, with 128 steps to a
// quarter turn: index 64 is 45 degrees (45, 45), 256 is half a turn (-64, 0) and 384 is three
// quarters (0, -64).
TEST(DamCamera, DefaultsAndAngleTables)
{
    DamCamera c;
    DamCamera_DamCamera(&c);
    EXPECT_EQ(c.eye[2], 2000);
    EXPECT_EQ(std::vector<int>(c.view, c.view + 3), (std::vector<int>{0, 64, 0}));
    // Half angles are table indices: 43 is the entry checked below as (55, 32), and 21 is the
    // entry (62, 16).
    EXPECT_EQ(c.halfFovH, 43);
    EXPECT_EQ(c.halfFovV, 21);
    EXPECT_EQ(c.exaggeration, 64);
    EXPECT_EQ(c.screenError, 24);
    EXPECT_EQ(c.screenFactor, 4800);
    EXPECT_FLOAT_EQ(c.light[1], -0.57735f);
    EXPECT_EQ(c.worldTo3D, 256);
    struct Case {
        int i, cos, sin;
    } cases[] = {{0, 64, 0}, {21, 62, 16}, {43, 55, 32}, {64, 45, 45}, {128, 0, 64}, {256, -64, 0}, {384, 0, -64}};
    for (const Case& k : cases) {
        EXPECT_EQ(cosTable[k.i], k.cos) << k.i;
        EXPECT_EQ(sinTable[k.i], k.sin) << k.i;
    }
}

TEST(DamCamera, ViewDirectionPlanes)
{
    DamCamera c;
    DamCamera_DamCamera(&c);
    // Straight down: right vector (-64, 0, 0), up vector (0, -64, 0).
    DamCamera_SetViewDirection(&c, 0, 0, -1);
    // The direction is stored scaled to length 64, here (0, 0, -64) for the unit vector (0, 0,
    // -1).
    EXPECT_EQ(std::vector<int>(c.view, c.view + 3), (std::vector<int>{0, 0, -64}));
    // Each component matches a table entry divided by 4 and rounded down, which is why mirrored
    // planes differ by one: cos 55 at index 43 gives 13 and -14, cos 62 at index 21 gives 15 and
    // -16, and the sines 32 and 16 give the 8 and 4 along the view axis.
    EXPECT_EQ(Plane(c, 0), (std::vector<int>{13, 0, 8}));
    EXPECT_EQ(Plane(c, 1), (std::vector<int>{-14, 0, 8}));
    EXPECT_EQ(Plane(c, 2), (std::vector<int>{0, -16, 4}));
    EXPECT_EQ(Plane(c, 3), (std::vector<int>{0, 15, 4}));

    // Looking north along the ground, unnormalised: right vector (64, 0, 0).
    DamCamera_SetViewDirection(&c, 0, 3, 0);
    // The length-3 vector (0, 3, 0) also comes back at length 64, so callers need not normalise.
    EXPECT_EQ(std::vector<int>(c.view, c.view + 3), (std::vector<int>{0, 64, 0}));
    // Along the ground the sine part 8 moves from +z onto -y, again opposite the view, while the
    // cosine parts 14 and 13 stay on x.
    EXPECT_EQ(Plane(c, 0), (std::vector<int>{-14, -8, 0}));
    EXPECT_EQ(Plane(c, 1), (std::vector<int>{13, -8, 0}));
}

TEST(DamCamera, LightDirection)
{
    DamCamera c;
    DamCamera_DamCamera(&c);
    // A zero vector stays zero instead of being divided by its zero length.
    DamCamera_SetLightDir(&c, 0, 0, 0);
    EXPECT_EQ(std::vector<float>(c.light, c.light + 3), (std::vector<float>{0, 0, 0}));
    // (0, -4, 3) has length 5, so it is stored as (0, -0.8, 0.6).
    DamCamera_SetLightDir(&c, 0, -4, 3);
    EXPECT_FLOAT_EQ(c.light[1], -0.8f);
    EXPECT_FLOAT_EQ(c.light[2], 0.6f);
}

TEST(DamCamera, BoxTest)
{
    DamCamera c;
    DamCamera_DamCamera(&c);
    DamCamera_SetViewDirection(&c, 0, 0, -1);
    // The eye is at height 2000 looking straight down; one box lies right below it, the other
    // 100000 to the side, far outside the side planes.
    const damFixed below[3] = {0, 0, 0}, aside[3] = {100000, 0, 0};
    struct Case {
        const char* what;
        const damFixed* centre;
        damFixed hx, hy, hz;
        int distance;
        BOOLEAN want;
    } cases[] = {
        {"below", below, 100, 100, 0, 0, TRUE},
        {"far aside", aside, 100, 100, 0, 0, FALSE},
        {"zero width", below, 0, 100, 0, 0, FALSE},
        {"zero depth", below, 100, 0, 0, 0, FALSE},
        // |d| = 2000, B = 9100, B >> 6 = 142: visible from 1858 on.
        {"beyond the distance", below, 100, 100, 0, 1857, FALSE},
        {"at the distance", below, 100, 100, 0, 1858, TRUE},
        {"tall box reaches the eye", below, 100, 100, 2000, 10, TRUE},
    };
    // A distance of 0 sets no limit, since the box below is visible at range 2000; a zero
    // half-width or half-depth hides the box even right under the eye, while a zero half-height
    // does not.
    for (const Case& k : cases)
        EXPECT_EQ(DamCamera_BoxIsInViewFrustum(&c, k.centre, k.hx, k.hy, k.hz, k.distance), k.want) << k.what;
}

// Runs once on a plain dataset and once on one with supertiles, where the south-west tile is
// numbered 2 instead of 0; the same path is rewritten and reopened on each pass.
TEST(DamCamera, VisibleTilesInScanOrder)
{
    const fs::path dir = fs::path(tsupport::ProcessTempDir()) / "camera";
    fs::create_directories(dir);
    DatasetMgr* m = &gDatasetMgr;
    DatasetMgr_DatasetMgr(m);
    DamCamera c;
    DamCamera_DamCamera(&c);
    DamCamera_SetViewDirection(&c, 0, 0, -1);
    // Just above the south-west tile (0..100 = 0..800 in eighths).
    c.eye[0] = 400;
    c.eye[1] = 400;
    c.eye[2] = 400;
    for (const Dds& d : {Plain(), Super()}) {
        const std::vector<U8> b = d.Build();
        const std::string p = (dir / "C.DDS").string();
        std::ofstream(p, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
        ASSERT_EQ(DatasetMgr_OpenDataset(m, p.c_str()), 1);
        std::vector<int> list(8, -1);
        const int sw = d.supers.empty() ? 0 : 2;
        // From 50 units up only the south-west tile is in view, so the count is 1 and that tile is
        // the first entry.
        EXPECT_EQ(DamCamera_GetTilesInViewFrustum(&c, 0, list.data(), 8), 1);
        EXPECT_EQ(list[0], sw);
        EXPECT_TRUE(DamCamera_TileIsInViewFrustum(&c, sw, 0));
        // Higher up every tile is in view; the list stops when full.
        c.eye[2] = 40000;
        EXPECT_EQ(DamCamera_GetTilesInViewFrustum(&c, 0, list.data(), 8), 4);
        EXPECT_EQ(list[0], 0);
        // With room for 3 the call stops at 3 and returns that count, not the 4 tiles in view.
        EXPECT_EQ(DamCamera_GetTilesInViewFrustum(&c, 0, list.data(), 3), 3);
        // A distance limit drops the far corner tile, and with supertiles the
        // whole eastern supertile, whose centre lies further off.
        EXPECT_FALSE(DamCamera_TileIsInViewFrustum(&c, d.supers.empty() ? 3 : 1, 40200)); // t11
        EXPECT_EQ(DamCamera_GetTilesInViewFrustum(&c, 40200, list.data(), 8), d.supers.empty() ? 3 : 2);
        // Back to 400 so that the next layout's first check again sees a single tile.
        c.eye[2] = 400;
    }
    DatasetMgr_CloseDataset(m);
}

} // namespace
