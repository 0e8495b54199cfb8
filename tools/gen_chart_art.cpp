// Writes the placeholder art of the chart raster layer as a C++ source: fonts rendered
// from a TrueType face, symbol sets, hot spots, patterns and navigation bitmaps, all from
// one table. The pixel rules are described in src/graphics/gr_art.h.
// Usage: gen_chart_art <table .tsv> <font file> <output .cpp>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

[[noreturn]] void Fail(const std::string& what)
{
    fprintf(stderr, "gen_chart_art: %s\n", what.c_str());
    exit(1);
}

int Num(const std::string& s)
{
    try {
        size_t used = 0;
        int v = std::stoi(s, &used);
        if (used == s.size())
            return v;
    } catch (...) {
    }
    Fail("not a number: " + s);
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep))
        out.push_back(part);
    return out;
}

struct Font {
    std::string name;
    int w, h, desc;
};

struct SymbolSet {
    std::string name;
    int slot, w, h, bytes, count, frame;
};

struct Pivot {
    std::string name, set;
    bool base;               // bottom centre rather than centre
    std::vector<int> others; // indices taking the other rule
};

struct PatternSet {
    std::string name;
    int slot, w, h, bytes, count;
    std::string rule, runs;
};

struct NavBitmap {
    std::string name;
    int slot, w, h;
    std::string shape;
    int colour;
};

struct Table {
    std::vector<Font> fonts;
    std::vector<SymbolSet> symbols;
    std::vector<Pivot> pivots;
    std::vector<PatternSet> patterns, navPatterns;
    std::vector<NavBitmap> navBitmaps;
};

Table Read(const char* path)
{
    std::ifstream in(path);
    if (!in)
        Fail(std::string("cannot read ") + path);
    Table t;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        n++;
        line = line.substr(0, line.find('#'));
        std::istringstream ls(line);
        std::vector<std::string> f;
        std::string w;
        while (ls >> w)
            f.push_back(w);
        if (f.empty())
            continue;
        auto need = [&](size_t k) {
            if (f.size() != k)
                Fail(std::string(path) + ":" + std::to_string(n) + ": expected " + std::to_string(k) + " fields");
        };
        if (f[0] == "font") {
            need(5);
            t.fonts.push_back({f[1], Num(f[2]), Num(f[3]), Num(f[4])});
        } else if (f[0] == "symbols") {
            need(8);
            t.symbols.push_back({f[1], Num(f[2]), Num(f[3]), Num(f[4]), Num(f[5]), Num(f[6]), Num(f[7])});
        } else if (f[0] == "pivot") {
            need(5);
            Pivot p{f[1], f[2], f[3] == "base", {}};
            if (f[3] != "base" && f[3] != "centre")
                Fail(std::string(path) + ":" + std::to_string(n) + ": unknown hot-spot rule " + f[3]);
            if (f[4] != "-")
                for (auto& s : Split(f[4], ','))
                    p.others.push_back(Num(s));
            t.pivots.push_back(p);
        } else if (f[0] == "pattern" || f[0] == "navpattern") {
            if (f.size() != 8 && f.size() != 9)
                need(8);
            PatternSet p{f[1], Num(f[2]), Num(f[3]), Num(f[4]), Num(f[5]), Num(f[6]), f[7], f.size() == 9 ? f[8] : ""};
            (f[0] == "pattern" ? t.patterns : t.navPatterns).push_back(p);
        } else if (f[0] == "navbitmap") {
            need(7);
            t.navBitmaps.push_back({f[1], Num(f[2]), Num(f[3]), Num(f[4]), f[5], Num(f[6])});
        } else {
            Fail(std::string(path) + ":" + std::to_string(n) + ": unknown kind " + f[0]);
        }
    }
    return t;
}

// ---- 4-bit bitmaps: rows padded to 4 bytes, first stored row at the bottom.

int Row4(int w) { return ((w + 1) / 2 + 3) / 4 * 4; }

struct Canvas4 {
    int w, h;
    std::vector<int> px; // [y * w + x], y up
    Canvas4(int w_, int h_) : w(w_), h(h_), px(w_ * h_, 7) {}
    void Set(int x, int y, int c)
    {
        if (x >= 0 && x < w && y >= 0 && y < h)
            px[y * w + x] = c;
    }
    void Pack(Bytes& out, int bytesPer) const
    {
        Bytes b(bytesPer, 0);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                b[y * Row4(w) + x / 2] |= (unsigned char)(px[y * w + x] << ((x & 1) ? 0 : 4));
        out.insert(out.end(), b.begin(), b.end());
    }
};

struct Spot {
    int x, y;
};

Spot HotSpot(const SymbolSet& s, bool base) { return base ? Spot{s.w / 2, 0} : Spot{s.w / 2, s.h / 2}; }

bool TakesOther(const Pivot& p, int i) { return std::find(p.others.begin(), p.others.end(), i) != p.others.end(); }

Spot PivotOf(const Pivot& p, const SymbolSet& s, int i) { return HotSpot(s, TakesOther(p, i) ? !p.base : p.base); }

Bytes Symbols(const SymbolSet& s, const std::vector<const Pivot*>& pivots)
{
    if (Row4(s.w) * s.h != s.bytes)
        Fail(s.name + ": " + std::to_string(s.bytes) + " bytes per bitmap does not match " + std::to_string(s.w) +
             "x" + std::to_string(s.h));
    if (s.frame < 1 || s.frame > 14 || s.frame == 7 || s.frame == 9 || s.frame == 12)
        Fail(s.name + ": the frame colour must not be 0, 7, 9, 12 or 15");
    const int strip = s.w - 2;
    if ((15 + strip - 1) / strip + 1 >= s.h / 2)
        Fail(s.name + ": too small for the identification strip");
    Bytes out;
    for (int i = 0; i < s.count; i++) {
        Canvas4 c(s.w, s.h);
        for (int x = 0; x < s.w; x++) {
            c.Set(x, 0, s.frame);
            c.Set(x, s.h - 1, s.frame);
        }
        for (int y = 0; y < s.h; y++) {
            c.Set(0, y, s.frame);
            c.Set(s.w - 1, y, s.frame);
        }
        const int id = s.slot | (i << 7);
        for (int bit = 0; bit < 15; bit++)
            c.Set(1 + bit % strip, 1 + bit / strip, ((id >> bit) & 1) ? 0 : 15);
        // Later tables first, so the main table's colour wins where they agree.
        for (size_t k = pivots.size(); k-- > 0;) {
            Spot p = PivotOf(*pivots[k], s, i);
            c.Set(p.x, p.y, k == 0 ? 9 : 12);
        }
        c.Pack(out, s.bytes);
    }
    return out;
}

// ---- 1-bit patterns: rows padded to bytes, first stored row at the bottom.

int Row1(int w) { return (w + 7) / 8; }

void PackBits(Bytes& out, int w, int h, int bytesPer, const std::vector<bool>& bits /* [y * w + x] */)
{
    Bytes b(bytesPer, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (bits[y * w + x])
                b[y * Row1(w) + x / 8] |= (unsigned char)(0x80 >> (x & 7));
    out.insert(out.end(), b.begin(), b.end());
}

// On/off runs, repeated along the w * h steps of a line pattern.
std::vector<bool> FromRuns(const std::vector<int>& runs, int n)
{
    std::vector<bool> seq;
    while ((int)seq.size() < n)
        for (size_t k = 0; k < runs.size(); k++)
            seq.insert(seq.end(), runs[k], k % 2 == 0);
    seq.resize(n);
    return seq;
}

std::vector<int> DashRuns(int i)
{
    if (i == 0)
        return {1, 0};
    if (i < 8)
        return {i, 8 - i};
    const int dash = i - 6, rest = 16 - dash, gap = (rest - 1) / 2;
    return {dash, gap, 1, rest - 1 - gap};
}

Bytes Patterns(const PatternSet& p)
{
    if (Row1(p.w) * p.h != p.bytes)
        Fail(p.name + ": " + std::to_string(p.bytes) + " bytes per pattern does not match its size");
    std::vector<std::string> perIndex;
    if (p.rule == "runs") {
        perIndex = Split(p.runs, '/');
        if ((int)perIndex.size() != p.count)
            Fail(p.name + ": " + std::to_string(perIndex.size()) + " run lists for " + std::to_string(p.count));
    } else if (p.rule != "dash" && p.rule != "hatch") {
        Fail(p.name + ": unknown pattern rule " + p.rule);
    }
    Bytes out;
    for (int i = 0; i < p.count; i++) {
        std::vector<bool> bits(p.w * p.h);
        if (p.rule == "hatch") {
            const int gap = 3 + i / 4; // at 2 the two diagonals would be one checkerboard
            for (int y = 0; y < p.h; y++)
                for (int x = 0; x < p.w; x++) {
                    const int v[4] = {y, x, x - y, x + y};
                    bits[y * p.w + x] = v[i % 4] % gap == 0; // also for negative x - y
                }
        } else {
            std::vector<int> runs;
            if (p.rule == "dash")
                runs = DashRuns(i);
            else
                for (auto& r : Split(perIndex[i], ','))
                    runs.push_back(Num(r));
            // Line patterns are read from the first stored row on, as stored.
            std::vector<bool> seq = FromRuns(runs, p.w * p.h);
            for (int k = 0; k < p.w * p.h; k++)
                bits[k] = seq[k];
        }
        PackBits(out, p.w, p.h, p.bytes, bits);
    }
    return out;
}

// ---- Navigation bitmaps.

Bytes NavPixels(const NavBitmap& n, int* bytesPer)
{
    Canvas4 c(n.w, n.h);
    const int w = n.w, h = n.h, cx = w / 2, col = n.colour;
    auto vline = [&](int x, int y0, int y1) {
        for (int y = y0; y <= y1; y++)
            c.Set(x, y, col);
    };
    auto hline = [&](int x0, int x1, int y) {
        for (int x = x0; x <= x1; x++)
            c.Set(x, y, col);
    };
    auto head = [&](int tipY, int dir /* +1 up, -1 down */) {
        for (int k = 0; k <= w / 4; k++)
            hline(cx - k, cx + k, tipY - dir * k);
    };
    if (n.shape == "disc") {
        for (int y = 0; y < h; y++)
            hline(0, w - 1, y);
    } else if (n.shape == "boat") {
        for (int y = 1; y < h - 1; y++) {
            const int half = (h - 2 - y) * (w / 2 - 2) / (h - 3);
            hline(cx - half, cx + half, y);
        }
    } else if (n.shape == "ring") {
        const int r = std::min(w, h) / 2 - 1;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const int d2 = (2 * x + 1 - w) * (2 * x + 1 - w) + (2 * y + 1 - h) * (2 * y + 1 - h);
                if (d2 <= 4 * r * r && d2 >= 4 * (r - 2) * (r - 2))
                    c.Set(x, y, col);
            }
    } else if (n.shape == "anchor") {
        vline(cx, 2, h - 4);
        hline(cx - w / 4, cx + w / 4, h - 8);
        hline(cx - 1, cx + 1, h - 3);
        hline(cx - 1, cx + 1, h - 2);
        for (int x = 2; x < w - 2; x++) {
            const int dx = x - cx, y = 2 + dx * dx * 3 / (w * 2);
            c.Set(x, y, col);
            c.Set(x, y + 1, col);
        }
    } else if (n.shape == "updown") {
        vline(cx, 1, h - 2);
        head(h - 1, 1);
        head(0, -1);
    } else if (n.shape == "arrow") {
        vline(cx, 0, h - 2);
        vline(cx - 1, 0, h - 2);
        head(h - 1, 1);
    } else {
        Fail(n.name + ": unknown shape " + n.shape);
    }
    *bytesPer = Row4(w) * h;
    Bytes out;
    c.Pack(out, *bytesPer);
    return out;
}

// ---- Fonts: 1 bit per pixel, first stored row at the top, 256 glyphs of ISO 8859-1.

bool Wanted(int code) { return (code >= 0x20 && code <= 0x7E) || code >= 0xA0; }

// Renders one glyph into the cell; answers whether it fitted without clipping.
bool Render(FT_Face face, int code, const Font& f, unsigned char* cell)
{
    const int row = Row1(f.w);
    FT_UInt gi = FT_Get_Char_Index(face, (FT_ULong)code);
    if (gi == 0)
        return true;
    if (FT_Load_Glyph(face, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        Fail("cannot render code " + std::to_string(code));
    FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_MONO && b.rows > 0)
        Fail("the face did not render in one bit");
    const int advance = (int)(g->advance.x >> 6);
    const int left = (f.w - advance) / 2 + g->bitmap_left;
    const int top = (f.h - f.desc) - g->bitmap_top; // cell row of the bitmap's first row
    bool fits = true;
    for (int y = 0; y < (int)b.rows; y++)
        for (int x = 0; x < (int)b.width; x++) {
            if (!((b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1))
                continue;
            const int cx = left + x, cy = top + y;
            if (cx < 0 || cx >= f.w || cy < 0 || cy >= f.h) {
                fits = false;
                continue;
            }
            if (cell != nullptr)
                cell[cy * row + cx / 8] |= (unsigned char)(0x80 >> (cx % 8));
        }
    return fits;
}

Bytes FontGlyphs(FT_Face face, const Font& f)
{
    // The largest size at which every printable ASCII glyph fits the cell; the accented
    // capitals of the upper half may lose their top rows.
    int ppem = f.h + f.h / 2;
    for (; ppem > 4; ppem--) {
        if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)ppem) != 0)
            Fail("cannot size the face");
        bool all = true;
        for (int code = 0x21; code <= 0x7E && all; code++)
            all = Render(face, code, f, nullptr);
        if (all)
            break;
    }
    const int per = Row1(f.w) * f.h;
    Bytes out(256 * per, 0);
    for (int code = 0; code < 256; code++)
        if (Wanted(code))
            Render(face, code, f, &out[code * per]);
    return out;
}

// ---- Output.

void Array(FILE* o, const char* type, const std::string& name, const Bytes& b, bool isStatic)
{
    fprintf(o, "%sconst %s %s[%zu] = {", isStatic ? "static " : "", type, name.c_str(), b.size());
    for (size_t i = 0; i < b.size(); i++)
        fprintf(o, "%s%u,", i % 32 == 0 ? "\n" : "", b[i]);
    fprintf(o, "\n};\n\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s <table .tsv> <font file> <output .cpp>\n", argv[0]);
        return 1;
    }
    const Table t = Read(argv[1]);

    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[2], 0, &face) != 0)
        Fail(std::string("cannot open the face ") + argv[2]);

    const std::string tmp = std::string(argv[3]) + ".tmp";
    FILE* o = fopen(tmp.c_str(), "w");
    if (o == nullptr)
        Fail("cannot write " + tmp);
    fprintf(o, "// Generated by gen_chart_art from %s and %s; do not edit.\n", argv[1], argv[2]);
    fprintf(o, "#include \"graphics/gr_art.h\"\n\n");

    for (const Font& f : t.fonts) {
        Array(o, "U8", "s_au8Glyphs" + f.name, FontGlyphs(face, f), true);
        fprintf(o, "const GR_FONT GR_ART_sFont%s = {%d, %d, %d, %d, s_au8Glyphs%s};\n\n", f.name.c_str(), f.w, f.h,
                f.desc, Row1(f.w), f.name.c_str());
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    std::map<std::string, const SymbolSet*> byName;
    for (const SymbolSet& s : t.symbols)
        byName[s.name] = &s;
    for (const Pivot& p : t.pivots)
        if (!byName.count(p.set))
            Fail(p.name + ": no set " + p.set);

    auto setTable = [&](const char* name, const std::vector<std::string>& rows) {
        fprintf(o, "const GR_ART_SET %s[] = {\n", name);
        for (auto& r : rows)
            fprintf(o, "    %s,\n", r.c_str());
        fprintf(o, "};\nconst SINT %s = %zu;\n\n", std::string(name).replace(7, 2, "n").c_str(), rows.size());
    };
    auto row = [](const std::string& name, const std::string& data, int slot, int w, int h, int bytes, int count) {
        return "{\"" + name + "\", " + data + ", " + std::to_string(slot) + ", " + std::to_string(w) + ", " +
               std::to_string(h) + ", " + std::to_string(bytes) + ", " + std::to_string(count) + "}";
    };

    std::map<int, std::string> slots;
    for (const SymbolSet& s : t.symbols)
        if (!slots.emplace(s.slot, s.name).second)
            Fail(s.name + ": slot " + std::to_string(s.slot) + " is taken by " + slots[s.slot]);

    std::vector<std::string> rows;
    for (const SymbolSet& s : t.symbols) {
        std::vector<const Pivot*> ps;
        for (const Pivot& p : t.pivots)
            if (p.set == s.name)
                ps.push_back(&p);
        if (ps.empty())
            Fail(s.name + ": no hot-spot table");
        for (const Pivot* p : ps)
            for (int i : p->others)
                if (i < 0 || i >= s.count)
                    Fail(p->name + ": no symbol " + std::to_string(i));
        Array(o, "U8", s.name, Symbols(s, ps), false);
        rows.push_back(row(s.name, s.name, s.slot, s.w, s.h, s.bytes, s.count));
    }
    setTable("GR_ART_asChartBitmaps", rows);

    for (const Pivot& p : t.pivots) {
        const SymbolSet& s = *byName[p.set];
        fprintf(o, "const PIXELPOS %s[%d] = {", p.name.c_str(), s.count);
        for (int i = 0; i < s.count; i++) {
            Spot sp = PivotOf(p, s, i);
            fprintf(o, "%s{%d, %d},", i % 8 == 0 ? "\n    " : " ", sp.x, sp.y);
        }
        fprintf(o, "\n};\n\n");
    }

    rows.clear();
    for (const PatternSet& p : t.patterns) {
        Array(o, "U8", p.name, Patterns(p), false);
        rows.push_back(row(p.name, p.name, p.slot, p.w, p.h, p.bytes, p.count));
    }
    setTable("GR_ART_asChartPatterns", rows);

    rows.clear();
    for (const PatternSet& p : t.navPatterns) {
        Array(o, "U8", "s_au8" + p.name, Patterns(p), true);
        rows.push_back(row(p.name, "s_au8" + p.name, p.slot, p.w, p.h, p.bytes, p.count));
    }
    setTable("GR_ART_asNavPatterns", rows);

    rows.clear();
    for (const NavBitmap& n : t.navBitmaps) {
        int bytes = 0;
        Array(o, "U8", "s_au8" + n.name, NavPixels(n, &bytes), true);
        rows.push_back(row(n.name, "s_au8" + n.name, n.slot, n.w, n.h, bytes, 1));
    }
    setTable("GR_ART_asNavBitmaps", rows);

    if (fclose(o) != 0 || rename(tmp.c_str(), argv[3]) != 0)
        Fail(std::string("cannot write ") + argv[3]);
    return 0;
}
