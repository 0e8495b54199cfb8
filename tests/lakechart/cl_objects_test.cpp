// Cell files of the card writer read back through the enumerations: the
// objects and names found round a point, their positions, texts and kinds,
// and broken cell files that end the walk instead of the unit.
#include "lakechart/cl_objects.h"

#include "lakechart/chart_lib.h"
#include "lakechart/cl_heap.h"
#include "lakechart/db_file.h"
#include "text_card_support.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace lk_text_test;

namespace {

struct Found {
    int type, number, priority, code, x, y;
    std::string text;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Found& f)
{
    return o << "{" << f.type << "," << f.number << "," << f.priority << "," << f.code << "," << f.x << "," << f.y
             << ",\"" << f.text << "\"}";
}

class Objects : public ::testing::Test {
protected:
    LibraryHeap heap{4 << 20};
    std::string folder;
    ClInstanceHandle inst = nullptr;

    void Open(const std::string& options = "")
    {
        folder = WriteCard("objects", options);
        const std::string root = folder.substr(0, folder.size() - 8);
        inst = ClCreateInstance(root.c_str());
        ASSERT_NE(nullptr, inst);
    }
    void TearDown() override
    {
        ClDestroyInstance(inst);
        if (!folder.empty())
            Remove(folder);
        MinPopulation = 0;
        MaxNamesPerTile = 0;
        WantExtendedText = 0;
    }
    std::vector<Found> List(int type, double radius = 2000, double mpp = 2)
    {
        std::vector<Found> out;
        ObjectEnum* e = nullptr;
        if (!SBKBeginEnumObjects(kCentreX, kCentreY, radius, mpp, type, &e))
            return out;
        const bool names = abs(type) == CL_OBJ_LAKE || abs(type) == CL_OBJ_CITY;
        ObjectRecord* r = nullptr;
        for (int guard = 0; guard < 100 && (names ? SBKEnumNextName(e, &r) : SBKEnumNextObject(e, &r)); ++guard) {
            out.push_back({r->type, r->number, r->priority, r->code, r->x, r->y, std::string(r->text, r->textLength)});
            cl_free(r);
        }
        SBKEndEnumObjects(e);
        return out;
    }
};

TEST_F(Objects, EachLayerYieldsItsRecords)
{
    Open();
    MaxNamesPerTile = 100;
    WantExtendedText = 1;
    const unsigned before = ClFreeMemorySize();
    const int X = kCentreX, Y = kCentreY;
    // Navaid 8's text is read from the object-text file between the cells.
    EXPECT_EQ((std::vector<Found>{{3, 8, 16, 1, X + 100, Y - 100, "Private dock, 4 ft"}, {3, 7, 16, 1, X - 100, Y + 100, ""}}),
              List(3));
    EXPECT_EQ((std::vector<Found>{{4, 0, 16, 1, X, Y - 150, "Dock"}}), List(4));
    EXPECT_EQ((std::vector<Found>{{12, 2, 5000, 1, X + 100, Y - 300, "Test Lake"},
                                  {12, 2, 10, 2, X + 110, Y - 300, "Small Pond"}}),
              List(12));
    EXPECT_EQ((std::vector<Found>{{11, 1, 200, 1, X - 400, Y + 600, "Townsville"}}), List(11));
    EXPECT_EQ((std::vector<Found>{{13, 12, 16, 1, X + 80, Y + 170, "12"}}), List(13));
    EXPECT_EQ(before, ClFreeMemorySize()); // every block given back
}

TEST_F(Objects, NegativeTypesAndTheLabelPassGetNoObjectTexts)
{
    Open();
    WantExtendedText = 1;
    const std::vector<Found> bare = List(-3);
    ASSERT_EQ(2u, bare.size());
    EXPECT_EQ("", bare[0].text);
    WantExtendedText = 0; // the label pass: only names stored in the record
    EXPECT_EQ("", List(3)[0].text);
    EXPECT_EQ("Dock", List(4)[0].text);
}

TEST_F(Objects, TheSearchBoxLimitsWhatIsFound)
{
    Open();
    // 120 m round the centre: both navaids lie 100 m off in x and y.
    EXPECT_EQ(2u, List(3, 120).size());
    EXPECT_EQ(0u, List(3, 99).size());
}

TEST_F(Objects, NamesThinnedByPopulationAndCellCap)
{
    Open();
    struct Case {
        int minPopulation, perTile;
        size_t lakes;
    };
    const Case cases[] = {
        {0, 100, 2}, {10, 100, 2}, {11, 100, 1}, {5001, 100, 0}, {0, 1, 1}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minPopulation) + " / " + std::to_string(c.perTile));
        MinPopulation = c.minPopulation;
        MaxNamesPerTile = c.perTile;
        EXPECT_EQ(c.lakes, List(12).size());
    }
}

TEST_F(Objects, NameLengthIsBoundedByTheField)
{
    Open("--defect name-long");
    MaxNamesPerTile = 100;
    const std::vector<Found> lakes = List(12);
    ASSERT_EQ(2u, lakes.size());
    EXPECT_EQ("Test Lake", lakes[0].text);
}

TEST_F(Objects, BrokenIndexesEndTheWalk)
{
    for (const char* defect : {"cells-next-back", "cells-length-huge"}) {
        SCOPED_TRACE(defect);
        Open(std::string("--defect ") + defect);
        const unsigned before = ClFreeMemorySize();
        const size_t found = List(3).size();
        EXPECT_LE(found, 2u);
        EXPECT_EQ(before, ClFreeMemorySize());
        ClDestroyInstance(inst);
        inst = nullptr;
        Remove(folder);
        folder.clear();
    }
}

// A cell file of the given keys, `run` records to a leaf run and `perBlock`
// entries to an index block; each record holds its key.
std::string CellFileBytes(const std::vector<int>& keys, int run, int perBlock, int gridId, int beyond)
{
    std::string out;
    auto put = [&out](int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    std::vector<std::pair<int, int>> entries;
    for (size_t i = 0; i < keys.size(); i += size_t(run)) {
        entries.push_back({keys[i], int(out.size())});
        for (size_t j = i; j < keys.size() && j < i + size_t(run); ++j) {
            put(keys[j]);
            put(4);
            put(keys[j]);
        }
        put(-1);
        put(-1);
    }
    int levels = 0, root = 0;
    for (;;) {
        ++levels;
        std::vector<std::pair<int, int>> upper;
        for (size_t b = 0; b < entries.size(); b += size_t(perBlock)) {
            upper.push_back({entries[b].first, int(out.size())});
            const size_t end = std::min(entries.size(), b + size_t(perBlock));
            for (size_t j = b; j < end; ++j) {
                put(entries[j].first);
                put(entries[j].second);
            }
            put(end < entries.size() ? entries[end].first : beyond);
            put(-1);
            for (size_t j = end - b + 1; j < size_t(perBlock) + 1; ++j) {
                put(0x7FFFFFFF);
                put(-1);
            }
        }
        if (upper.size() == 1) {
            root = upper[0].second;
            break;
        }
        entries = upper;
    }
    for (int32_t v : {gridId, perBlock, levels, root, 0})
        put(v);
    return out;
}

// The walk over a cell file's cells in a box: a key without a record hides
// none of the keys after it in its leaf run, and every present key in the box
// comes once. The card's finest grid: id 13, 8 x 8 cells of 250 m.
TEST_F(Objects, CellWalkVisitsEveryPresentCellOfItsLeafRuns)
{
    struct Case {
        int run, perBlock;
        int col0, row0, col1, row1; // the box covers these cells
    } cases[] = {
        {3, 4, 0, 0, 7, 7}, {8, 4, 0, 0, 7, 7}, {5, 2, 0, 0, 7, 7}, {4, 3, 2, 1, 5, 6}, {1, 4, 0, 0, 7, 7},
    };
    // Gaps inside runs, a full row, a lone key and the last cell.
    std::vector<int> keys = {0, 2, 3, 6, 9, 10, 12, 13, 14, 18, 21, 22, 27, 28, 30, 35, 37, 38, 39};
    for (int k = 40; k < 48; ++k)
        keys.push_back(k);
    for (int k : {50, 53, 58, 61, 63})
        keys.push_back(k);
    Open("--levels 4");
    const std::string path = folder + "walk.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "run " << c.run << ", block " << c.perBlock << ", cells " << c.col0
                                        << "," << c.row0 << " to " << c.col1 << "," << c.row1);
        {
            FILE* out = fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, out);
            const std::string bytes = CellFileBytes(keys, c.run, c.perBlock, 13, 64);
            fwrite(bytes.data(), 1, bytes.size(), out);
            fclose(out);
        }
        std::vector<int> expected, visited;
        for (int k : keys)
            if (k % 8 >= c.col0 && k % 8 <= c.col1 && k / 8 >= c.row0 && k / 8 <= c.row1)
                expected.push_back(k);
        // Ten metres inside the outer cells' edges, so that no neighbour touches.
        const MNMXCORL box = {500000 + c.col0 * 250 + 10, 5500000 + c.row0 * 250 + 10,
                              500000 + (c.col1 + 1) * 250 - 10, 5500000 + (c.row1 + 1) * 250 - 10};
        CellFileHeader h;
        FILE* f = nullptr;
        db_ClearNameTable(); // the file is written anew for each case
        ASSERT_EQ(1, CellFileOpen(path.c_str(), &h, &f));
        CellWalk w;
        ASSERT_EQ(1, CellWalkBegin(&w, f, &h, &box));
        int length = 0;
        while (unsigned char* cell = CellWalkNext(&w, &length)) {
            int32_t key = -1;
            EXPECT_EQ(4, length);
            memcpy(&key, cell, 4);
            EXPECT_EQ(w.cell, key);
            visited.push_back(key);
            cl_free(cell);
        }
        CellWalkEnd(&w);
        EXPECT_EQ(expected, visited);
    }
}

TEST_F(Objects, ItemPositionsCountFromTheCellEdges)
{
    const MNMXCORL cell = {500000, 5500000, 501000, 5501000};
    struct Case {
        int x, y, fromNorth, wx, wy;
    };
    const Case cases[] = {
        {0, 0, 0, 500000, 5500000},   {9000, 1000, 0, 500900, 5500100}, {9000, 1000, 1, 500900, 5500900},
        {10000, 10000, 0, 501000, 5501000}, {9, 19, 0, 500000, 5500001},  // tenths below 10 drop
    };
    for (const Case& c : cases) {
        const CL_POINT p = CellItemPosition(&cell, c.x, c.y, c.fromNorth);
        EXPECT_EQ(c.wx, p.x);
        EXPECT_EQ(c.wy, p.y);
    }
}

} // namespace
