// A lake-chart card's list files over arbitrary bytes: set-up records, layer
// information, layer metadata and lake lists of a card and of one of its
// layers, read by the catalogue, the lake list and the layer-file readers.
// The input is the files' bytes, split at "%%%%": per folder of kFolders its
// set-up record, layer information, metadata and lake list.
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "chart/u_chart_catalog.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_lakelist.h"
#include "chart/u_chart_lakelist_internal.h"
#include "chart/u_chart_layerfiles.h"
#include "core/h_database.h"

namespace {

std::string s_root; // the device root

// Per folder: set-up record, layer information, metadata, lake list; the
// information and metadata names carry the set-up record's prefix.
const char* const kFolders[] = {"/mnt/mmc0/Lake000/shoalbk", "/mnt/mmc0/Lake000/BT/shoalbk"};

void RemoveAll()
{
    std::string cmd = "rm -rf '" + s_root + "'";
    (void)system(cmd.c_str());
}

void Init()
{
    char tmpl[] = "/tmp/tarrow-listfuzz-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    s_root = dir ? dir : "/tmp";
    setenv("TARROW_DEVROOT", s_root.c_str(), 1);
    atexit(RemoveAll);
    H_DATABASE_vInit();
}

// Every file of a folder goes: names change with the set-up record's prefix.
void Empty(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (dirent* e = readdir(d))
        if (e->d_type == DT_REG)
            unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
}

void MakeDirs(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); i++)
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
}

void Put(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::vector<std::string> Split(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts(1);
    const std::string in(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (size_t next; (next = in.find("%%%%", at)) != std::string::npos; at = next + 4)
        parts.back() = in.substr(at, next - at), parts.emplace_back();
    parts.back() = in.substr(at);
    return parts;
}

// The prefix of a set-up record as the readers take it, kept to safe name characters.
std::string Prefix(const std::string& setup)
{
    std::string p = "cs";
    if (setup.size() >= 10)
        for (int i = 0; i < 2; i++) {
            const char c = setup[8 + i];
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                p[i] = c;
        }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (s_root.empty())
        Init();
    const std::vector<std::string> parts = Split(data, size);
    size_t k = 0;
    for (const char* folder : kFolders) {
        const std::string dir = s_root + folder;
        MakeDirs(dir);
        Empty(dir);
        const std::string setup = k < parts.size() ? parts[k] : std::string();
        const std::string p = Prefix(setup);
        const std::string names[] = {"setup.bin", p + "minfo.txt", p + "mdata.bin", "lakelist.txt"};
        for (const std::string& name : names) {
            if (k < parts.size())
                Put(dir + "/" + name, parts[k]);
            k++;
        }
        (void)U_CHART_GENERIC_pGetPrefix((dir + "/setup.bin").c_str());
        LAYERITEM r;
        memset(&r, 0, sizeof r);
        BOOLEAN valid = FALSE;
        char gid[64] = "", version[64] = "";
        (void)U_CHART_GENERIC_bReadMetaData((dir + "/" + p + "mdata.bin").c_str(), &r, &valid, TRUE, nullptr,
                                            nullptr);
        (void)U_CHART_GENERIC_bReadMetaData((dir + "/" + p + "mdata.bin").c_str(), nullptr, &valid, FALSE, gid,
                                            version);
    }

    // The catalogue of the card, read back as the menus do.
    BOOLEAN cs0 = FALSE, cs1 = FALSE, gmq0 = FALSE, gmq1 = FALSE;
    U_CHART_GENERIC_vSetupChartSelect(1, 0, &cs0, &cs1, &gmq0, &gmq1);
    for (U32 i = 0; i < U_CHART_GENERIC_u32NumOfRecords() && i < 64; i++) {
        LAYERITEM r;
        (void)U_CHART_GENERIC_bGetRecord(i, &r);
        (void)U_CHART_GENERIC_pGetLayerPath(i);
        (void)U_CHART_GENERIC_pGetProductLayerVersion(i);
    }
    static LAYERINFONODE nodes[16];
    for (U32 g = 0; g < 4; g++) {
        (void)U_CHART_GENERIC_u32NumberLayers(g);
        (void)U_CHART_GENERIC_vGetChartSelectLayers(nodes, g, 16);
        (void)U_CHART_GENERIC_pGetChartSelectLakeName(g);
        (void)U_CHART_GENERIC_pGetGroupLakeID(g);
    }

    // The lake list of the whole card and of its layer.
    const SbmLakeListSource records[] = {
        {"/mnt/mmc0/Lake000/", SHOALBOOK, 0},
        {"/mnt/mmc0/Lake000/BT/", CHARTSELECT, 1},
    };
    U_CHART_LAKELIST_vBuild(records, 2, 2);
    for (U32 type = 0; type < 2; type++)
        for (U32 i = 0; i < U_CHART_GENERIC_nLakeListGetNumberOfRecords(type) && i < 64; i++) {
            (void)U_CHART_GENERIC_pcLakeListGetName(i, type);
            if (type == 0) {
                (void)U_CHART_GENERIC_pcLakeListGetInfo1(i);
                (void)U_CHART_GENERIC_pcLakeListGetInfo2(i);
                (void)U_CHART_GENERIC_s32LakeListGetChartScale(i);
            }
        }
    U_CHART_LAKELIST_vBuild(nullptr, 0, 0);
    return 0;
}
