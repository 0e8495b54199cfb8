// Port-services sections for the port-services tests: a small description
// (languages, graphic modes, groups, items, sites, extra tables) laid out as
// the card holds it, wrapped as a chart file (signature at 4, section at a
// base), as a port-services file with or without a leading chart-file header,
// or behind a 58-byte file header; written under a device root and opened in
// the chart cache.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "chart/chart_files.h"
#include "chart/u_chart_cache.h"
#include "portinfo/bp_dir.h"

namespace bp_test {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) { b.push_back((uint8_t)v), b.push_back((uint8_t)(v >> 8)); }
inline void Put32(Bytes& b, uint32_t v) { Put16(b, v & 0xFFFF), Put16(b, v >> 16); }
inline void Set16(Bytes& b, size_t a, uint32_t v) { b[a] = (uint8_t)v, b[a + 1] = (uint8_t)(v >> 8); }
inline void Set32(Bytes& b, size_t a, uint32_t v) { Set16(b, a, v & 0xFFFF), Set16(b, a + 2, v >> 16); }
inline uint32_t Get32(const Bytes& b, size_t a)
{
    return b[a] | (uint32_t)b[a + 1] << 8 | (uint32_t)b[a + 2] << 16 | (uint32_t)b[a + 3] << 24;
}

struct Language {
    uint16_t code;
    std::string name;
    std::vector<std::string> tokens; // token n is tokens[n - 1]
};
struct Mode {
    uint16_t code;
    std::vector<std::pair<uint16_t, Bytes>> icons; // id, image bytes (all one size)
};
struct Node { // a group or an item
    uint16_t icon, token, parent;
};
struct Site {
    uint32_t kind = 0; // card kind code
    std::string name;
    int32_t x = 0, y = 0;
    int16_t dx = 0, dy = 0;
    uint32_t range = 0;
    int main = 0; // port code of its main port, 0: none
    std::vector<std::pair<uint16_t, uint32_t>> items; // item number, data offset
};
// A service data record: the site's data offset is 12 + 6 x its index.
struct ServiceRecord {
    uint16_t header = 0, blockWord = 0;
    uint32_t blockValue = 0;
    Bytes data;
};
struct Table { // any other table, laid as given: records then tail bytes
    uint16_t type;
    uint16_t recordSize;
    uint16_t count;
    Bytes body; // records and anything after them
};

inline Table ServiceTable(uint16_t type, const std::vector<ServiceRecord>& recs)
{
    Table t{type, 6, (uint16_t)recs.size(), {}};
    uint32_t block = 12 + 6 * (uint32_t)recs.size();
    Bytes blocks;
    for (const ServiceRecord& r : recs) {
        Put16(t.body, r.header);
        Put32(t.body, block + (uint32_t)blocks.size());
        Put16(blocks, r.blockWord);
        Put32(blocks, r.blockValue);
        Put16(blocks, (uint32_t)r.data.size());
        blocks.insert(blocks.end(), r.data.begin(), r.data.end());
    }
    t.body.insert(t.body.end(), blocks.begin(), blocks.end());
    return t;
}

// External file names: record i (offset 12 + 4i) names names[i].
inline Table FileNameTable(const std::vector<std::string>& names)
{
    Table t{BP_TAB_EXTERNAL_FILES, 4, (uint16_t)names.size(), {}};
    Bytes texts;
    const uint32_t first = 12 + 4 * (uint32_t)names.size();
    for (const std::string& n : names) {
        Put32(t.body, first + (uint32_t)texts.size());
        texts.insert(texts.end(), n.begin(), n.end());
        texts.push_back(0);
    }
    t.body.insert(t.body.end(), texts.begin(), texts.end());
    return t;
}

// XF2 groups of one site: S-57 code and entries (file number, unique id).
struct Xf2Group {
    uint16_t code;
    std::vector<std::pair<uint16_t, uint32_t>> entries;
};
// Record i (offset 12 + 4i) holds site section i.
inline Table Xf2Table(const std::vector<std::vector<Xf2Group>>& sites)
{
    Table t{BP_TAB_XF2, 4, (uint16_t)sites.size(), {}};
    Bytes sections;
    const uint32_t first = 12 + 4 * (uint32_t)sites.size();
    for (const auto& groups : sites) {
        Put32(t.body, first + (uint32_t)sections.size());
        for (const Xf2Group& g : groups) {
            Put32(sections, (uint32_t)g.entries.size()), Put16(sections, g.code);
            for (auto [file, id] : g.entries)
                Put16(sections, file), Put32(sections, id);
        }
    }
    t.body.insert(t.body.end(), sections.begin(), sections.end());
    t.body.resize(t.body.size() + 4); // the last section ends four bytes before the table's end
    return t;
}

struct Field {
    uint8_t type, kind;
    uint16_t token;
    std::vector<uint16_t> choices;
};
// Field descriptions: per description-table type its descriptor list.
inline Table FieldTable(const std::vector<std::pair<uint32_t, std::vector<Field>>>& lists)
{
    Table t{BP_TAB_FIELD_DESCRIPTIONS, 8, (uint16_t)lists.size(), {}};
    Bytes body;
    const uint32_t first = 12 + 8 * (uint32_t)lists.size();
    for (const auto& [type, fields] : lists) {
        Put32(t.body, type), Put32(t.body, first + (uint32_t)body.size());
        Put16(body, 0xBEEF);
        for (const Field& f : fields) {
            body.push_back(f.type), body.push_back(f.kind), Put16(body, f.token);
            body.push_back((uint8_t)f.choices.size());
            for (uint16_t c : f.choices)
                Put16(body, c);
        }
    }
    t.body.insert(t.body.end(), body.begin(), body.end());
    t.body.resize(t.body.size() + 8); // descriptors are read only 8 bytes before the end
    return t;
}

// A description table: record i (offset 12 + 8i) spans site section i.
inline Table DescriptionTable(uint16_t type, const std::vector<Bytes>& sections)
{
    Table t{type, 8, (uint16_t)sections.size(), {}};
    Bytes data;
    const uint32_t first = 12 + 8 * (uint32_t)sections.size();
    for (const Bytes& b : sections) {
        Put32(t.body, first + (uint32_t)data.size());
        data.insert(data.end(), b.begin(), b.end());
        Put32(t.body, first + (uint32_t)data.size());
    }
    t.body.insert(t.body.end(), data.begin(), data.end());
    return t;
}

struct Section {
    std::vector<Language> languages;
    std::vector<Mode> modes;
    std::vector<Node> groups, items;
    std::vector<Site> sites;
    std::vector<std::pair<uint16_t, uint16_t>> itemMap; // table type, item
    std::vector<std::pair<uint16_t, Bytes>> common;
    std::vector<Table> extra;
    uint16_t headerLength = 0; // format 3: a chart-file header of this length before the directory
    bool withoutSiteData = false;

    // Filled by Build: offset of each table from the section base, by type
    // (the last of a type), and each site's name-index record number.
    std::map<uint16_t, uint32_t> at;
    std::vector<int> nameIndex;

    Bytes Build();
};

inline void Header(Bytes& b, uint32_t length, uint16_t type, uint16_t size, uint16_t count)
{
    Put32(b, length), Put16(b, type), Put16(b, 0), Put16(b, size), Put16(b, count);
}

inline Bytes Section::Build()
{
    std::vector<Bytes> tables; // without their offsets yet
    std::vector<uint16_t> types;
    auto add = [&](uint16_t type, uint16_t size, uint16_t count, const Bytes& body) {
        Bytes t;
        Header(t, 12 + (uint32_t)body.size(), type, size, count);
        t.insert(t.end(), body.begin(), body.end());
        tables.push_back(t);
        types.push_back(type);
    };
    // Token tables and icon tables come first so the lists can point at them.
    for (const Language& l : languages) {
        Bytes body;
        uint32_t text = 2 * (uint32_t)l.tokens.size() + 12;
        Bytes texts;
        for (const std::string& s : l.tokens) {
            Put16(body, text + (uint32_t)texts.size());
            texts.insert(texts.end(), s.begin(), s.end());
            texts.push_back(0);
        }
        body.insert(body.end(), texts.begin(), texts.end());
        add(BP_TAB_TOKENS, 2, (uint16_t)l.tokens.size(), body);
    }
    for (const Mode& m : modes) {
        Bytes body;
        const uint16_t size = m.icons.empty() ? 2 : (uint16_t)(2 + m.icons[0].second.size());
        for (const auto& [id, img] : m.icons) {
            Put16(body, id);
            body.insert(body.end(), img.begin(), img.end());
        }
        add(BP_TAB_ICON_DATA, size, (uint16_t)m.icons.size(), body);
    }
    const size_t firstList = tables.size();
    // Placeholders for the lists whose bodies need the others' offsets.
    if (!languages.empty())
        add(BP_TAB_LANGUAGES, 8, (uint16_t)languages.size(), Bytes(languages.size() * 8));
    if (!modes.empty())
        add(BP_TAB_GRAPHIC_MODES, 6, (uint16_t)modes.size(), Bytes(modes.size() * 6));
    for (auto [type, list] : {std::pair{BP_TAB_GROUPS, &groups}, std::pair{BP_TAB_ITEMS, &items}}) {
        Bytes body;
        for (const Node& n : *list)
            Put16(body, n.icon), Put16(body, n.token), Put16(body, n.parent);
        add(type, 6, (uint16_t)list->size(), body);
    }
    // Geographic index sorted by x, name index by name ignoring case.
    const size_t n = sites.size();
    std::vector<int> byX(n), byName(n);
    for (size_t i = 0; i < n; i++)
        byX[i] = byName[i] = (int)i;
    std::stable_sort(byX.begin(), byX.end(), [&](int a, int b) { return sites[a].x < sites[b].x; });
    auto lower = [](std::string s) {
        for (char& c : s)
            c = (char)tolower((unsigned char)c);
        return s;
    };
    std::stable_sort(byName.begin(), byName.end(),
                     [&](int a, int b) { return lower(sites[a].name) < lower(sites[b].name); });
    std::vector<uint32_t> geoOf(n), nameOf(n);
    auto headerPos = [&](int code) { return code == 0 ? 0u : 12u + 12u * (uint32_t)(code - 1); };
    {
        Bytes body;
        for (size_t k = 0; k < n; k++) {
            const Site& s = sites[byX[k]];
            geoOf[byX[k]] = 12 + 12 * (uint32_t)k;
            Put32(body, (uint32_t)s.x), Put32(body, (uint32_t)s.y), Put32(body, headerPos(byX[k] + 1));
        }
        add(BP_TAB_GEO_INDEX, 12, (uint16_t)n, body);
    }
    nameIndex.assign(n, 0);
    {
        Bytes body, names;
        const uint32_t text = 12 + 12 * (uint32_t)n;
        for (size_t k = 0; k < n; k++) {
            const Site& s = sites[byName[k]];
            nameOf[byName[k]] = 12 + 12 * (uint32_t)k;
            nameIndex[byName[k]] = (int)k;
            Put32(body, text + (uint32_t)names.size()), Put32(body, headerPos(s.main)),
                Put32(body, headerPos(byName[k] + 1));
            names.insert(names.end(), s.name.begin(), s.name.end());
            names.push_back(0);
        }
        body.insert(body.end(), names.begin(), names.end());
        add(BP_TAB_NAME_INDEX, 12, (uint16_t)n, body);
    }
    if (!withoutSiteData) {
        Bytes body, recs;
        const uint32_t first = 12 + 12 * (uint32_t)n;
        for (size_t i = 0; i < n; i++) {
            const Site& s = sites[i];
            Put32(body, first + (uint32_t)recs.size()), Put32(body, geoOf[i]), Put32(body, nameOf[i]);
            Put16(recs, (s.kind << 5) | (s.range & 0x1F)), Put16(recs, (uint16_t)s.dx), Put16(recs, (uint16_t)s.dy);
            Put16(recs, (uint32_t)s.items.size());
            for (auto [item, off] : s.items)
                Put16(recs, item), Put32(recs, off);
        }
        body.insert(body.end(), recs.begin(), recs.end());
        body.resize(body.size() + 2); // lists end before the table's end
        add(BP_TAB_SITE_DATA, 12, (uint16_t)n, body);
    }
    if (!itemMap.empty()) {
        Bytes body;
        for (auto [type, item] : itemMap)
            Put16(body, type), Put16(body, item);
        add(BP_TAB_ITEM_MAP, 4, (uint16_t)itemMap.size(), body);
    }
    if (!common.empty()) {
        Bytes body, data;
        const uint32_t first = 12 + 8 * (uint32_t)common.size();
        for (const auto& [id, d] : common) {
            Put16(body, id), Put16(body, (uint32_t)d.size()), Put32(body, first + (uint32_t)data.size());
            data.insert(data.end(), d.begin(), d.end());
        }
        body.insert(body.end(), data.begin(), data.end());
        add(BP_TAB_COMMON_DATA, 8, (uint16_t)common.size(), body);
    }
    for (const Table& t : extra)
        add(t.type, t.recordSize, t.count, t.body);

    // Directory (at least nine entries, as the reader wants), then the tables.
    const uint32_t entries = (uint32_t)std::max<size_t>(tables.size(), 9);
    Bytes out;
    if (headerLength) {
        out.resize(headerLength);
        Set16(out, 0, headerLength);
        Set32(out, 4, BP_CHART_SIGNATURE);
    }
    const size_t dir = out.size();
    Header(out, 12 + 4 * entries, 1, 4, (uint16_t)entries);
    out.resize(out.size() + 4 * entries);
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < tables.size(); i++) {
        offsets.push_back((uint32_t)out.size());
        Set32(out, dir + 12 + 4 * i, (uint32_t)out.size());
        at[types[i]] = (uint32_t)out.size();
        out.insert(out.end(), tables[i].begin(), tables[i].end());
    }
    for (size_t i = tables.size(); i < entries; i++) // padding entries: the directory itself
        Set32(out, dir + 12 + 4 * i, (uint32_t)dir);
    // Lists that point at other tables.
    size_t k = firstList;
    if (!languages.empty()) {
        const uint32_t list = offsets[k++];
        Bytes names;
        const uint32_t text = 12 + 8 * (uint32_t)languages.size();
        for (size_t i = 0; i < languages.size(); i++) {
            const size_t r = list + 12 + 8 * i;
            Set16(out, r, languages[i].code);
            Set32(out, r + 2, offsets[i]);
            Set16(out, r + 6, text + (uint32_t)names.size());
            names.insert(names.end(), languages[i].name.begin(), languages[i].name.end());
            names.push_back(0);
        }
        // The names go after the list, inside its length.
        Bytes tail(out.begin() + list + text, out.end());
        out.resize(list + text);
        out.insert(out.end(), names.begin(), names.end());
        Set32(out, list, text + (uint32_t)names.size());
        const uint32_t shift = (uint32_t)names.size();
        out.insert(out.end(), tail.begin(), tail.end());
        for (size_t i = k; i < offsets.size(); i++)
            offsets[i] += shift;
        for (size_t i = k; i < tables.size(); i++)
            Set32(out, dir + 12 + 4 * i, offsets[i]), at[types[i]] = offsets[i];
    }
    if (!modes.empty()) {
        const uint32_t list = offsets[k++];
        for (size_t i = 0; i < modes.size(); i++) {
            Set16(out, list + 12 + 6 * i, modes[i].code);
            Set32(out, list + 12 + 6 * i + 2, offsets[languages.size() + i]);
        }
    }
    return out;
}

// A chart file (format 2): signature at 4, the section at base.
inline Bytes ChartFile(const Bytes& section, uint32_t base)
{
    Bytes b(base);
    Set32(b, 4, BP_CHART_SIGNATURE);
    b.insert(b.end(), section.begin(), section.end());
    return b;
}

// A format-1 file: the 58-byte header, the section at base.
inline Bytes Format1File(const Bytes& section, uint32_t base)
{
    Bytes b(base);
    Set16(b, 0, 58);
    Set16(b, 4, BP_FORMAT1_SIGNATURE1);
    Set16(b, 6, BP_FORMAT1_SIGNATURE2);
    Set32(b, 54, base);
    b.insert(b.end(), section.begin(), section.end());
    return b;
}

// A file on card 0 under a device root, opened in the chart cache.
class CardFile {
public:
    CardFile() { U_CHART_CACHE_vInit(); }
    ~CardFile() { U_CHART_CACHE_vInit(); }
    SINT Open(const Bytes& bytes, const std::string& name = "P.BP2")
    {
        const std::string path = m_dev.Card(0, "RUDIRARA/CHARTS/" + name);
        chart_test::WriteFile(path, bytes);
        return (SINT)U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, path.c_str(), CHART_FILETYPE_BP2);
    }
    void Pull() { U_CHART_CACHE_vCardRemoved(0); }

private:
    chart_test::DeviceRoot m_dev;
};

} // namespace bp_test
