// Writes the art of the chart raster layer as a C++ source (a build step of
// src/graphics). The pixel rules are described in src/graphics/gr_art.h.
#include "tool_args.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kHelp[] = R"help(usage: gen_chart_art TABLE.tsv FONT OUT.cpp

Writes the art of the chart raster layer as the C++ source OUT.cpp: fonts
rendered from the TrueType face FONT, symbol sets (drawn figures, and the
self-identifying placeholders for every symbol), hot spots, patterns and
navigation bitmaps, all from the table TABLE.tsv (tools/chart_art.tsv).

Exit status: 0 written; 1 an input unreadable, a table line refused (named with
its line) or OUT.cpp not written; 2 usage.
)help";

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

// A run of drawn symbols: figure `figure` at index first + k with the k-th paint token,
// in each of the named sets.
struct Draw {
    std::vector<std::string> sets;
    int first;
    std::string figure;
    std::vector<std::string> tokens;
    std::string where; // file:line, for messages
};

struct Table {
    std::vector<Font> fonts;
    std::vector<SymbolSet> symbols;
    std::vector<Pivot> pivots;
    std::vector<PatternSet> patterns, navPatterns;
    std::vector<NavBitmap> navBitmaps;
    std::map<std::string, std::pair<double, double>> designs; // set -> design box in units
    std::vector<Draw> draws;
};

Table Read(const char* path)
{
    std::ifstream in(path);
    if (!in)
        Fail(std::string("cannot read ") + path);
    Table t;
    std::map<std::string, std::vector<std::string>> lists;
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
        } else if (f[0] == "design") {
            need(4);
            t.designs[f[1]] = {Num(f[2]), Num(f[3])};
        } else if (f[0] == "list") {
            need(3);
            lists[f[1]] = Split(f[2], ',');
        } else if (f[0] == "draw") {
            need(5);
            Draw d{Split(f[1], ','), Num(f[2]), f[3], {}, std::string(path) + ":" + std::to_string(n)};
            for (const std::string& tok : Split(f[4], ',')) {
                if (!tok.empty() && tok[0] == '@') {
                    auto it = lists.find(tok.substr(1));
                    if (it == lists.end())
                        Fail(d.where + ": no list " + tok.substr(1));
                    d.tokens.insert(d.tokens.end(), it->second.begin(), it->second.end());
                } else {
                    d.tokens.push_back(tok);
                }
            }
            t.draws.push_back(d);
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

void CheckSet(const SymbolSet& s)
{
    if (Row4(s.w) * s.h != s.bytes)
        Fail(s.name + ": " + std::to_string(s.bytes) + " bytes per bitmap does not match " + std::to_string(s.w) +
             "x" + std::to_string(s.h));
    if (s.frame < 1 || s.frame > 14 || s.frame == 7 || s.frame == 9 || s.frame == 12)
        Fail(s.name + ": the frame colour must not be 0, 7, 9, 12 or 15");
    const int strip = s.w - 2;
    if ((15 + strip - 1) / strip + 1 >= s.h / 2)
        Fail(s.name + ": too small for the identification strip");
}

Canvas4 Placeholder(const SymbolSet& s, const std::vector<const Pivot*>& pivots, int i)
{
    Canvas4 c(s.w, s.h);
    for (int x = 0; x < s.w; x++) {
        c.Set(x, 0, s.frame);
        c.Set(x, s.h - 1, s.frame);
    }
    for (int y = 0; y < s.h; y++) {
        c.Set(0, y, s.frame);
        c.Set(s.w - 1, y, s.frame);
    }
    const int strip = s.w - 2;
    const int id = s.slot | (i << 7);
    for (int bit = 0; bit < 15; bit++)
        c.Set(1 + bit % strip, 1 + bit / strip, ((id >> bit) & 1) ? 0 : 15);
    // Later tables first, so the main table's colour wins where they agree.
    for (size_t k = pivots.size(); k-- > 0;) {
        Spot p = PivotOf(*pivots[k], s, i);
        c.Set(p.x, p.y, k == 0 ? 9 : 12);
    }
    return c;
}

// ---- Drawn symbols: vector figures in design units (x right, y up, origin on the
// main hot spot), scaled to each set from its design box and painted in chart colours.

constexpr double kPi = 3.14159265358979323846;

// Chart palette indices by letter, for the table's paint tokens.
int ColourOf(char letter, const std::string& where)
{
    switch (letter) {
    case 'W': return 15; // white (light grey at night)
    // Black parts are drawn in the symbol ink: black by day and light at night, where the
    // engine's 0 is the paper they would vanish into.
    case 'B': return 1;
    case 'D': return 1; // symbol lines that must show by day and by night
    case 'R': return 9;
    case 'G': return 10;
    case 'Y': return 11;
    case 'N': return 4; // brown
    case 'E': return 8; // grey
    case 'O': return 5; // orange
    case 'M': return 13;
    case 'U': return 12; // blue
    case 'L': return 6;  // light blue, the danger tint
    case 'T': return 3;  // land
    default: Fail(where + ": unknown colour " + std::string(1, letter));
    }
}

// A paint token: colour bands top to bottom ("R/G/R"), vertical stripes ("R|W"), or '-'
// for the figure's own colours; "^" and a colour and shape add a topmark.
struct Paint {
    std::vector<int> colours;
    bool stripes = false;
    int topColour = -1;
    std::string top;
    bool Plain() const { return colours.empty(); }
    int First(int fallback) const { return colours.empty() ? fallback : colours[0]; }
};

Paint ParsePaint(const std::string& tok, const std::string& where)
{
    Paint p;
    std::string body = tok;
    const size_t hat = tok.find('^');
    if (hat != std::string::npos) {
        body = tok.substr(0, hat);
        const std::string top = tok.substr(hat + 1);
        if (top.size() < 2)
            Fail(where + ": bad topmark in " + tok);
        p.topColour = ColourOf(top[0], where);
        p.top = top.substr(1);
    }
    if (body.empty() || body == "-")
        return p;
    p.stripes = body.find('|') != std::string::npos;
    for (size_t k = 0; k < body.size(); k++) {
        if (k % 2 == 1) {
            if (body[k] != (p.stripes ? '|' : '/'))
                Fail(where + ": bad paint " + tok);
            continue;
        }
        p.colours.push_back(ColourOf(body[k], where));
    }
    return p;
}

struct Pt {
    double x, y;
};

using Inside = std::function<bool(double, double)>;
using ColourAt = std::function<int(double, double)>;

Inside Poly(std::vector<Pt> v)
{
    return [v](double x, double y) {
        bool in = false;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++)
            if ((v[i].y > y) != (v[j].y > y) && x < (v[j].x - v[i].x) * (y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
                in = !in;
        return in;
    };
}
Inside Rect(double x0, double y0, double x1, double y1)
{
    return [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}
Inside Disc(double cx, double cy, double r)
{
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
Inside Ellipse(double cx, double cy, double rx, double ry)
{
    return [=](double x, double y) {
        return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1.0;
    };
}
Inside Both(Inside a, Inside b)
{
    return [=](double x, double y) { return a(x, y) && b(x, y); };
}
Inside Either(Inside a, Inside b)
{
    return [=](double x, double y) { return a(x, y) || b(x, y); };
}
Inside Minus(Inside a, Inside b)
{
    return [=](double x, double y) { return a(x, y) && !b(x, y); };
}

// Draws figures on one symbol's canvas.
struct Pen {
    Canvas4& c;
    double s, ox, oy; // units to pixels: px = ox + x * s
    double MinWidth() const { return 1.0 / s; } // one pixel, in units

    // Pixels at least 6/16 covered take colourAt(centre); a halo colour >= 0 rings the
    // shape with one pixel where nothing is drawn yet, so fills keep an edge on any ground.
    void Fill(const Inside& in, const ColourAt& colourAt, int halo = -1)
    {
        std::vector<char> mask(c.w * c.h, 0);
        for (int py = 0; py < c.h; py++)
            for (int px = 0; px < c.w; px++) {
                int hits = 0;
                for (int k = 0; k < 16; k++) {
                    const double sx = px + (k % 4 + 0.5) / 4.0, sy = py + (k / 4 + 0.5) / 4.0;
                    hits += in((sx - ox) / s, (sy - oy) / s);
                }
                if (hits >= 6) {
                    mask[py * c.w + px] = 1;
                    c.Set(px, py, colourAt((px + 0.5 - ox) / s, (py + 0.5 - oy) / s));
                }
            }
        if (halo < 0)
            return;
        auto on = [&](int x, int y) { return x >= 0 && y >= 0 && x < c.w && y < c.h && mask[y * c.w + x]; };
        for (int py = 0; py < c.h; py++)
            for (int px = 0; px < c.w; px++)
                if (!mask[py * c.w + px] && c.px[py * c.w + px] == 7 &&
                    (on(px - 1, py) || on(px + 1, py) || on(px, py - 1) || on(px, py + 1)))
                    c.Set(px, py, halo);
    }
    void Fill(const Inside& in, int colour, int halo = -1)
    {
        Fill(in, [colour](double, double) { return colour; }, halo);
    }
    // A body painted with the token's bands or stripes over its extent, white when plain.
    void Body(const Inside& in, const Paint& p, double x0, double y0, double x1, double y1)
    {
        if (p.Plain()) {
            Fill(in, 15, 1);
            return;
        }
        const std::vector<int> cs = p.colours;
        const bool stripes = p.stripes;
        Fill(
            in,
            [=](double x, double y) {
                const int n = (int)cs.size();
                int k = stripes ? (int)std::floor((x - x0) / ((x1 - x0) / 5)) % n
                                : (int)std::floor((y1 - y) / (y1 - y0) * n);
                k = std::clamp(k, 0, n - 1);
                return cs[k];
            },
            1);
    }
    void Line(double x0, double y0, double x1, double y1, double w, int colour, int halo = -1)
    {
        const double hw = std::max(w, MinWidth()) / 2;
        Fill(
            [=](double x, double y) {
                const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
                double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
                t = std::clamp(t, 0.0, 1.0);
                const double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
                return ex * ex + ey * ey <= hw * hw;
            },
            colour, halo);
    }
    // Straight strokes through the points, closed back to the first when asked.
    void Outline(const std::vector<Pt>& v, double w, int colour, bool closed = true, int halo = -1)
    {
        for (size_t k = 0; k + 1 < v.size() + (closed ? 1 : 0); k++)
            Line(v[k].x, v[k].y, v[(k + 1) % v.size()].x, v[(k + 1) % v.size()].y, w, colour, halo);
    }
    // A ring of radius r (to the middle of its width), optionally only between two
    // angles (degrees, counter-clockwise from east).
    void Ring(double cx, double cy, double r, double w, int colour, double a0 = 0, double a1 = 360)
    {
        const double hw = std::max(w, MinWidth()) / 2;
        Fill(
            [=](double x, double y) {
                const double d = std::hypot(x - cx, y - cy);
                double a = std::atan2(y - cy, x - cx) * 180 / kPi;
                if (a < 0)
                    a += 360;
                return std::fabs(d - r) <= hw && a >= a0 && a <= a1;
            },
            colour);
    }
};

// A topmark standing on y = b.
void Topmark(Pen& pen, const std::string& shape, int colour, const std::string& where)
{
    const double b = 19.3, w = 3.4;
    auto up = [&](double y0, double h) { pen.Fill(Poly({{-w, y0}, {w, y0}, {0, y0 + h}}), colour, 1); };
    auto down = [&](double y0, double h) { pen.Fill(Poly({{-w, y0 + h}, {w, y0 + h}, {0, y0}}), colour, 1); };
    if (shape == "cone")
        up(b, 6);
    else if (shape == "cone-")
        down(b, 6);
    else if (shape == "2cone")
        up(b, 3.8), up(b + 4.4, 3.8);
    else if (shape == "2cone-")
        down(b, 3.8), down(b + 4.4, 3.8);
    else if (shape == "bb") // bases together
        down(b, 3.8), up(b + 4.4, 3.8);
    else if (shape == "pp") // points together
        up(b, 3.8), down(b + 4.4, 3.8);
    else if (shape == "sph")
        pen.Fill(Disc(0, b + 3.2, 3.2), colour, 1);
    else if (shape == "2sph")
        pen.Fill(Disc(0, b + 2.2, 2.2), colour, 1), pen.Fill(Disc(0, b + 6.6, 2.2), colour, 1);
    else if (shape == "cyl")
        pen.Fill(Rect(-2.8, b, 2.8, b + 6), colour, 1);
    else if (shape == "board")
        pen.Fill(Rect(-3.8, b + 0.5, 3.8, b + 5.5), colour, 1);
    else if (shape == "x")
        pen.Line(-3, b, 3, b + 6.5, 1.6, colour, 1), pen.Line(3, b, -3, b + 6.5, 1.6, colour, 1);
    else
        Fail(where + ": unknown topmark " + shape);
}

// A light flare from (x, y): a teardrop leaning right of the vertical.
void Flare(Pen& pen, double x, double y, double len, double r, int colour)
{
    const double a = 30 * kPi / 180, dx = std::sin(a), dy = std::cos(a);
    const double cx = x + dx * len, cy = y + dy * len;
    const Pt n{dy * r, -dx * r};
    pen.Fill(Either(Disc(cx, cy, r), Poly({{x, y}, {cx + n.x, cy + n.y}, {cx - n.x, cy - n.y}})), colour, 1);
}

// An anchor of height about 2 * k centred on (x, y).
void Anchor(Pen& pen, double x, double y, double k, int colour)
{
    const double w = 0.16 * k;
    pen.Line(x, y - 0.75 * k, x, y + 0.6 * k, w, colour);
    pen.Ring(x, y + 0.78 * k, 0.18 * k, w * 0.8, colour);
    pen.Line(x - 0.4 * k, y + 0.4 * k, x + 0.4 * k, y + 0.4 * k, w, colour);
    pen.Ring(x, y - 0.1 * k, 0.65 * k, w, colour, 200, 340);
    pen.Fill(Poly({{x - 0.72 * k, y - 0.1 * k}, {x - 0.45 * k, y - 0.3 * k}, {x - 0.75 * k, y - 0.42 * k}}), colour);
    pen.Fill(Poly({{x + 0.72 * k, y - 0.1 * k}, {x + 0.45 * k, y - 0.3 * k}, {x + 0.75 * k, y - 0.42 * k}}), colour);
}

void Star(Pen& pen, double x, double y, double r, int colour)
{
    std::vector<Pt> v;
    for (int k = 0; k < 10; k++) {
        const double a = kPi / 2 + k * kPi / 5, rr = k % 2 ? r * 0.42 : r;
        v.push_back({x + rr * std::cos(a), y + rr * std::sin(a)});
    }
    pen.Fill(Poly(v), colour);
}

// The fishbone of a wreck, centred on (0, 0).
void Fishbone(Pen& pen, double half, int colour)
{
    pen.Line(-half, 0, half, 0, 1.3, colour);
    for (double x : {-half * 0.5, 0.0, half * 0.5})
        pen.Line(x, -2.6, x, 2.6, 1.3, colour);
}

// The blue-tinted danger circle with its dotted edge.
void Danger(Pen& pen, double r, int line)
{
    pen.Fill(Disc(0, 0, r - 0.6), 6);
    for (int k = 0; k < 14; k++) {
        const double a = k * 2 * kPi / 14;
        pen.Fill(Disc(r * std::cos(a), r * std::sin(a), std::max(0.75, 0.6 * pen.MinWidth())), line);
    }
}

// A capital letter in strokes, 4 units wide and 6 high from its lower-left corner (x, y):
// drawn rather than taken from a font so that it scales with the symbol.
void Letter(Pen& pen, char c, double x, double y, int colour, const std::string& where)
{
    static const std::map<char, std::vector<Pt>> strokes = {
        {'C', {{4, 5.3}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}, {3, 0}, {4, 0.7}}},
        {'G', {{4, 5.3}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}, {3, 0}, {4, 0.7}, {4, 2.8}, {2.2, 2.8}}},
        {'S', {{4, 5.3}, {3, 6}, {1, 6}, {0, 5}, {0, 4}, {1, 3}, {3, 3}, {4, 2}, {4, 1}, {3, 0}, {1, 0}, {0, 0.7}}},
        {'B', {{0, 3}, {3, 3}, {4, 2.2}, {4, 0.8}, {3, 0}, {0, 0}, {0, 6}, {3, 6}, {4, 5.2}, {4, 3.8}, {3, 3}}},
        {'M', {{0, 0}, {0, 6}, {2, 2.6}, {4, 6}, {4, 0}}},
        {'P', {{0, 0}, {0, 6}, {3, 6}, {4, 5.2}, {4, 3.8}, {3, 3}, {0, 3}}},
    };
    const auto it = strokes.find(c);
    if (it == strokes.end())
        Fail(where + ": no strokes for the letter " + std::string(1, c));
    const std::vector<Pt>& v = it->second;
    for (size_t k = 0; k + 1 < v.size(); k++)
        pen.Line(x + v[k].x, y + v[k].y, x + v[k + 1].x, y + v[k + 1].y, 1.1, colour);
}

// An arrow along bearing b (degrees clockwise from north) from radius r0 to its head's
// tip at radius r1.
void Arrow(Pen& pen, double b, double r0, double r1, double w, int colour)
{
    const double a = b * kPi / 180, ux = std::sin(a), uy = std::cos(a), hl = 3.6, hw = 2.4;
    const double tx = ux * r1, ty = uy * r1, bx = tx - ux * hl, by = ty - uy * hl;
    pen.Line(ux * r0, uy * r0, bx + ux * 0.5, by + uy * 0.5, w, colour);
    pen.Fill(Poly({{tx, ty}, {bx + uy * hw, by - ux * hw}, {bx - uy * hw, by + ux * hw}}), colour);
}

// A fish seen from the side, head to the left, centred on (x, y) and `len` long: solid, or
// as its outline.
Inside Fish(double x, double y, double len, bool outline, double w)
{
    const double rx = len * 0.36, ry = len * 0.2, tail = len * 0.3;
    const Inside body = Either(Ellipse(x - len * 0.14, y, rx, ry),
                               Poly({{x + len * 0.14, y}, {x + len * 0.14 + tail, y + ry * 1.1},
                                     {x + len * 0.14 + tail, y - ry * 1.1}}));
    if (!outline)
        return body;
    const Inside inner = Ellipse(x - len * 0.14, y, rx - w, ry - w);
    return Minus(body, inner);
}

void Figure(Pen& pen, const std::string& f, const Paint& p, int step, const std::string& where)
{
    const int D = 1; // symbol lines
    const double tmBase = 19.3;
    auto staff = [&](double from) {
        if (!p.top.empty())
            pen.Line(0, from, 0, tmBase + 0.5, 1.2, D);
    };
    auto position = [&] { pen.Ring(0, 1.4, 1.3, 0.8, D); };
    auto base = [&] { pen.Fill(Rect(-5, 0.8, 5, 2.2), D); };
    auto landmarkBase = [&] { pen.Ring(0, 0, 2.1, 1.0, D); };
    bool navaid = true;
    // Buoys and beacons.
    if (f == "beacon") {
        base();
        staff(16);
        pen.Body(Rect(-2.6, 2.2, 2.6, 17), p, -2.6, 2.2, 2.6, 17);
    } else if (f == "lattice") {
        base();
        pen.Line(-5, 2.2, -2, 17, 1.2, D), pen.Line(5, 2.2, 2, 17, 1.2, D), pen.Line(-2, 17, 2, 17, 1.2, D);
        pen.Line(-4.3, 5, 2.6, 15, 1, D), pen.Line(4.3, 5, -2.6, 15, 1, D);
    } else if (f == "stake") {
        base();
        pen.Line(0, 2, 0, 19, 1.4, p.First(D));
    } else if (f == "sqboard" || f == "triboard" || f == "triboard-") {
        base();
        pen.Line(0, 2, 0, 13, 1.4, D);
        Inside board = f == "sqboard"  ? Rect(-4.5, 12, 4.5, 20)
                       : f == "triboard" ? Poly({{-5, 12}, {5, 12}, {0, 21}})
                                         : Poly({{-5, 21}, {5, 21}, {0, 12}});
        pen.Body(board, p, -5, 12, 5, 21);
    } else if (f == "btower") {
        base();
        pen.Body(Poly({{-5.5, 2.2}, {5.5, 2.2}, {3, 17}, {-3, 17}}), p, -5.5, 2.2, 5.5, 17);
        pen.Fill(Rect(-4, 17, 4, 18.6), D);
    } else if (f == "can" || f == "can2") {
        position();
        staff(12);
        pen.Body(Rect(-6, 3, 6, 13), p, -6, 3, 6, 13);
        if (f == "can2")
            pen.Ring(0, 15.2, 1.7, 1.1, D);
    } else if (f == "cone") {
        position();
        staff(14);
        pen.Body(Poly({{-7, 3}, {7, 3}, {0, 17}}), p, -7, 3, 7, 17);
    } else if (f == "pillar") {
        position();
        pen.Body(Poly({{-6, 3}, {6, 3}, {2.5, 18}, {-2.5, 18}}), p, -6, 3, 6, 18);
    } else if (f == "sphere") {
        position();
        staff(10);
        pen.Body(Both(Disc(0, 3, 8), Rect(-9, 3, 9, 12)), p, -8, 3, 8, 11);
    } else if (f == "spar") {
        position();
        pen.Body(Rect(-2, 3, 2, 19), p, -2, 3, 2, 19);
    } else if (f == "barrel" || f == "barrel2") {
        position();
        staff(10);
        pen.Body(Both(Ellipse(0, 7.5, 9, 5), Rect(-10, 3, 10, 13)), p, -9, 3, 9, 12.5);
        if (f == "barrel2")
            pen.Ring(0, 14.6, 1.7, 1.1, D);
    } else if (f == "super" || f == "super2") {
        position();
        if (f == "super")
            pen.Fill(Rect(-1, 9, 1, 17), D);
        pen.Body(Poly({{-11, 3}, {11, 3}, {8, 10}, {-8, 10}}), p, -11, 3, 11, 10);
        if (f == "super2")
            pen.Ring(0, 11.8, 1.7, 1.1, D);
    } else if (f == "simple") {
        position();
        pen.Body(Poly({{0, 3}, {6, 10}, {0, 17}, {-6, 10}}), p, -6, 3, 6, 17);
    } else if (f == "cairn") {
        pen.Body(Poly({{-5, 1}, {5, 1}, {2.5, 7}, {0, 9.5}, {-2.5, 7}}), p, -5, 1, 5, 9.5);
    } else if (f == "fog") {
        position();
        for (double r : {6.0, 9.0, 12.0})
            pen.Ring(0, 1, r, 1.3, 13, 50, 130);
    } else if (f == "ring" || f == "radar") {
        pen.Ring(0, 8, 6.5, 1.4, p.First(13));
        if (f == "radar")
            pen.Fill(Disc(0, 8, 1.5), p.First(13));
    } else if (f == "reflector") {
        // A radar reflector: the corner reflector seen edge-on, a diamond on a short mast.
        position();
        pen.Line(0, 2.7, 0, 10, 1.2, D);
        const std::vector<Pt> v = {{0, 9}, {4.5, 13.5}, {0, 18}, {-4.5, 13.5}};
        for (size_t k = 0; k < v.size(); k++)
            pen.Line(v[k].x, v[k].y, v[(k + 1) % v.size()].x, v[(k + 1) % v.size()].y, 1.2, D);
        pen.Line(-4.5, 13.5, 4.5, 13.5, 1.0, D);
    } else if (f == "racon") {
        // A radar beacon: the radar station's magenta circle, broken into dashes.
        position();
        for (int k = 0; k < 8; k++)
            pen.Ring(0, 8, 7.5, 1.4, p.First(13), k * 45 + 8, k * 45 + 37);
    } else if (f == "retro") {
        // Retro-reflecting patches: a white plate banded in the line grey, on a short post.
        position();
        pen.Line(0, 2.7, 0, 8, 1.2, D);
        pen.Body(Rect(-3.5, 8, 3.5, 17), p, -3.5, 8, 3.5, 17);
        pen.Fill(Rect(-3.5, 11.8, 3.5, 13.2), D);
    } else if (f == "lightfloat" || f == "lightvessel") {
        const double h = f == "lightfloat" ? 9 : 13;
        pen.Line(0, 6, 0, 6 + h, 1.2, D);
        pen.Fill(Disc(0, 7 + h, 2), 11, 1);
        pen.Body(Poly({{-h, 2}, {h, 2}, {h + 2, 6.5}, {-h - 2, 6.5}}), p, -h, 2, h, 6.5);
    } else if (f == "topmark") {
        // the topmark alone
    } else {
        navaid = false;
    }
    if (navaid) {
        if (!p.top.empty())
            Topmark(pen, p.top, p.topColour, where);
        return;
    }
    // Lights (origin on the light), flares in the light's colour.
    const int lc = p.First(11);
    if (f == "flare") {
        Flare(pen, 0, 0.5, 10.5, 3.3, lc);
    } else if (f == "flarestar") {
        Flare(pen, 0, 0.5, 10.5, 3.3, lc);
        Star(pen, 0, 2.4, 2.6, 13);
    } else if (f == "smallflare") {
        Flare(pen, 0, 0.5, 8, 2.6, lc);
    } else if (f == "flood") {
        pen.Fill(Disc(0, 1.5, 1.5), D);
        for (double a : {40.0, 65.0, 90.0, 115.0, 140.0})
            pen.Line(std::cos(a * kPi / 180) * 3, 1.5 + std::sin(a * kPi / 180) * 3, std::cos(a * kPi / 180) * 11,
                     1.5 + std::sin(a * kPi / 180) * 11, 1.2, 11, 1);
    } else if (f == "strip") {
        pen.Fill(Rect(-7, 2, 7, 4.6), 11, 1);
    } else if (f == "allround") {
        pen.Ring(0, 7.5, 6, 1.8, lc);
    } else if (f == "tower") {
        pen.Fill(Rect(-2.5, 0, 2.5, 13), 1);
    } else if (f == "smalllh") {
        pen.Fill(Poly({{-3, 0}, {3, 0}, {2, 10}, {-2, 10}}), 15, 1);
        pen.Fill(Rect(-1.6, 10, 1.6, 12.5), D);
        Flare(pen, 0, 12, 8, 2.8, lc);
    } else if (f == "lighthouse" || f == "blacklh") {
        pen.Fill(Poly({{-4, 0}, {4, 0}, {2.5, 14}, {-2.5, 14}}), f == "blacklh" ? D : 15, 1);
        pen.Fill(Rect(-2, 14, 2, 17), D);
        pen.Fill(Poly({{-2.8, 17}, {2.8, 17}, {0, 19.5}}), D);
        if (!p.Plain())
            Flare(pen, 0, 17, 10, 3.4, lc);
    } else if (f == "talltower") {
        pen.Fill(Rect(-1.6, 0, 1.6, 19), 15, 1);
        pen.Fill(Rect(-2.5, 19, 2.5, 21.5), D);
        Flare(pen, 0, 21, 8, 2.8, lc);
    } else if (f == "minor") {
        pen.Fill(Disc(0, 1.8, 1.6), D);
        Flare(pen, 0, 2, 10, 3.3, lc);
    }
    // Landmarks and other point symbols (origin on the position).
    else if (f == "anchor") {
        Anchor(pen, 0, 0, 7, p.First(13));
    } else if (f == "building") {
        pen.Fill(Rect(-3, -3, 3, 3), p.First(D));
    } else if (f == "church") {
        landmarkBase();
        pen.Line(0, 2, 0, 11, 1.4, D), pen.Line(-3.2, 7.6, 3.2, 7.6, 1.4, D);
    } else if (f == "chimney") {
        landmarkBase();
        pen.Fill(Poly({{-1.9, 2}, {1.9, 2}, {1.2, 11}, {-1.2, 11}}), D);
        pen.Fill(Disc(2.6, 12.6, 1.4), 8);
    } else if (f == "flagstaff") {
        landmarkBase();
        pen.Line(0, 2, 0, 12, 1.2, D);
        pen.Fill(Poly({{0, 12}, {6, 10.5}, {0, 8.8}}), 9, 1);
    } else if (f == "conspic" || f == "object") {
        pen.Ring(0, 0, f == "object" ? 3.4 : 4, 1.2, D);
        pen.Fill(Disc(0, 0, 1.1), D);
    } else if (f == "circle") {
        pen.Ring(0, 0, 2.4, 1.1, D);
    } else if (f == "dot") {
        pen.Fill(Disc(0, 0, 1.6), p.First(D));
    } else if (f == "star") {
        Star(pen, 0, 0, 4, p.First(13));
    } else if (f == "monument") {
        landmarkBase();
        pen.Fill(Poly({{-2, 2}, {2, 2}, {1, 10}, {0, 12}, {-1, 10}}), D);
    } else if (f == "mast") {
        landmarkBase();
        pen.Line(0, 2, 0, 13, 1.2, D);
        pen.Line(0, 11, -4.5, 2, 0.8, D), pen.Line(0, 11, 4.5, 2, 0.8, D);
    } else if (f == "ltower") {
        landmarkBase();
        pen.Fill(Poly({{-3, 2}, {3, 2}, {2, 11}, {-2, 11}}), D);
        pen.Fill(Rect(-3, 11, 3, 12.5), D);
    } else if (f == "windmotor") {
        landmarkBase();
        pen.Line(0, 2, 0, 10, 1.2, D);
        for (double a : {90.0, 210.0, 330.0})
            pen.Line(0, 10, 5 * std::cos(a * kPi / 180), 10 + 5 * std::sin(a * kPi / 180), 1.2, D);
    } else if (f == "windmill") {
        landmarkBase();
        pen.Fill(Poly({{-2.5, 2}, {2.5, 2}, {1.5, 8}, {-1.5, 8}}), D);
        pen.Line(-4.5, 4.5, 4.5, 13.5, 1.2, D), pen.Line(4.5, 4.5, -4.5, 13.5, 1.2, D);
    } else if (f.rfind("plate-", 0) == 0) {
        // Name plates under annotation texts, in the colour the text is printed on.
        const std::string g = f.substr(6);
        const Inside plate = g == "oval"     ? Ellipse(0, 0, 9.5, 5.5)
                             : g == "rect"   ? Rect(-9, -5, 9, 5)
                             : g == "shield" ? Poly({{-8, 5}, {8, 5}, {8, -1}, {0, -6.5}, {-8, -1}})
                             : g == "crown"  ? Poly({{-8, -5}, {8, -5}, {8, 3}, {5, 6.5}, {3, 3}, {0, 6.5}, {-3, 3},
                                                     {-5, 6.5}, {-8, 3}})
                                             : Inside();
        if (!plate)
            Fail(where + ": unknown figure " + f);
        pen.Fill(plate, p.First(15), 1);
    } else if (f == "mooring") {
        pen.Fill(Rect(-4, -3, 4, 2), 15, 1);
        pen.Ring(0, 4, 1.6, 1.1, D);
    } else if (f.rfind("station-", 0) == 0) {
        // Coastguard and signal stations: the position circle under the station's
        // letters, as charts print them ("CG", "SS").
        landmarkBase();
        const std::string letters = f.substr(8);
        const double gap = 1.8, w = 4, left = -(letters.size() * w + (letters.size() - 1) * gap) / 2;
        for (size_t k = 0; k < letters.size(); k++)
            Letter(pen, letters[k], left + k * (w + gap), 3.6, p.First(D), where);
    }
    // Further landmarks and marks on land, as chart keys print them: silhouettes and
    // outlines in the symbol line colour on the position.
    else if (f == "cemetery") {
        // A walled burial ground with its cross.
        pen.Outline({{-6, -5}, {6, -5}, {6, 5}, {-6, 5}}, 1.0, D);
        pen.Line(0, -3.5, 0, 3.6, 1.2, D), pen.Line(-2.4, 1.2, 2.4, 1.2, 1.2, D);
    } else if (f == "dish") {
        // A dish aerial: the dish turned up to the sky on its mast, with its feed.
        landmarkBase();
        pen.Ring(1, 7, 4.2, 1.3, D, 135, 315);
        pen.Line(0, 2.1, -1.97, 4.03, 1.2, D);
        pen.Line(-1.97, 4.03, 2.4, 8.4, 0.8, D);
        pen.Fill(Disc(2.6, 8.6, 0.9), D);
    } else if (f == "control") {
        // A survey mark: the position circle with its four ticks.
        pen.Ring(0, 0, 2.6, 1.0, D);
        pen.Fill(Disc(0, 0, 0.9), D);
        for (double a : {0.0, 90.0, 180.0, 270.0})
            pen.Line(std::cos(a * kPi / 180) * 3.6, std::sin(a * kPi / 180) * 3.6, std::cos(a * kPi / 180) * 5.6,
                     std::sin(a * kPi / 180) * 5.6, 1.0, D);
    } else if (f == "areapoint") {
        // An object charted at a point though it has an extent: its limit in dashes.
        for (const auto& [a, b] : {std::pair<Pt, Pt>{{-4, -4}, {-1, -4}}, {{1, -4}, {4, -4}}, {{4, -4}, {4, -1}},
                                   {{4, 1}, {4, 4}}, {{4, 4}, {1, 4}}, {{-1, 4}, {-4, 4}}, {{-4, 4}, {-4, 1}},
                                   {{-4, -1}, {-4, -4}}})
            pen.Line(a.x, a.y, b.x, b.y, 1.0, D);
        pen.Fill(Disc(0, 0, 0.9), D);
    } else if (f == "platform") {
        // An offshore platform: the square with its position dot.
        pen.Outline({{-3.6, -3.6}, {3.6, -3.6}, {3.6, 3.6}, {-3.6, 3.6}}, 1.1, D);
        pen.Fill(Disc(0, 0, 1.0), D);
    } else if (f == "spring") {
        // Springs, falls and rapids: the position circle under running water.
        pen.Ring(0, -1.5, 2.2, 1.0, D);
        for (int k = 0; k < 3; k++)
            pen.Line(-4.5 + k * 3, 2.4, -3 + k * 3, 3.8, 1.0, D), pen.Line(-3 + k * 3, 3.8, -1.5 + k * 3, 2.4, 1.0, D);
    } else if (f == "military") {
        // A military practice area: the crossed circle.
        const int m = p.First(13);
        pen.Ring(0, 0, 4.2, 1.1, m);
        pen.Line(-2.9, -2.9, 2.9, 2.9, 1.1, m), pen.Line(-2.9, 2.9, 2.9, -2.9, 1.1, m);
    } else if (f == "dump") {
        // A dumping ground: the tipped load.
        pen.Outline({{-4.5, 3}, {4.5, 3}, {3, -3.5}, {-3, -3.5}}, 1.0, D);
        pen.Fill(Disc(0, 0, 0.9), D);
    } else if (f == "landregion") {
        pen.Line(-2.6, -2.6, 2.6, 2.6, 1.1, D), pen.Line(-2.6, 2.6, 2.6, -2.6, 1.1, D);
    } else if (f == "magnetic") {
        // A local magnetic anomaly: the compass needle, its north half filled.
        pen.Outline({{0, 7}, {2.2, 0}, {0, -7}, {-2.2, 0}}, 0.9, D);
        pen.Fill(Poly({{0, 7}, {2.2, 0}, {-2.2, 0}}), D);
    } else if (f == "stream") {
        // Tides and currents: the stream's arrow with its feathered tail.
        Arrow(pen, 0, -7, 8, 1.1, D);
        pen.Line(0, -7, -2, -9, 1.0, D), pen.Line(0, -7, 2, -9, 1.0, D);
        pen.Line(0, -4.8, -2, -6.8, 1.0, D), pen.Line(0, -4.8, 2, -6.8, 1.0, D);
    } else if (f == "flarestack") {
        landmarkBase();
        pen.Line(0, 2, 0, 8.4, 1.4, D);
        pen.Fill(Either(Disc(0, 9.3, 1.4), Poly({{-1.2, 9.6}, {1.2, 9.6}, {0.4, 11.4}})), 9, 1);
    } else if (f == "forest") {
        // A conifer.
        pen.Line(0, -6, 0, -2, 1.2, D);
        pen.Outline({{-4.5, -2}, {4.5, -2}, {0, 7}}, 1.1, D);
    } else if (f == "fishhaven") {
        // A fish in the dashed limit of the haven.
        for (int k = 0; k < 12; k++)
            pen.Ring(0, 0, 8.6, 1.0, D, k * 30 + 4, k * 30 + 20);
        pen.Fill(Fish(0, 0, 11, true, 1.0), D);
        pen.Fill(Disc(-4.2, 0.5, 0.7), D);
    } else if (f == "marinefarm") {
        // A fish in the frame of its pens.
        pen.Outline({{-8, -6.5}, {8, -6.5}, {8, 6.5}, {-8, 6.5}}, 1.0, D);
        for (double x : {-4.0, 0.0, 4.0})
            pen.Line(x, 3.2, x, 6.5, 0.8, D);
        pen.Fill(Fish(0, -1.2, 11, true, 1.0), D);
        pen.Fill(Disc(-4.2, -0.7, 0.7), D);
    } else if (f == "quarry") {
        pen.Ring(0, 1.5, 5.2, 1.1, D, 180, 360);
        for (double a : {200.0, 235.0, 270.0, 305.0, 340.0})
            pen.Line(std::cos(a * kPi / 180) * 5.2, 1.5 + std::sin(a * kPi / 180) * 5.2,
                     std::cos(a * kPi / 180) * 2.8, 1.5 + std::sin(a * kPi / 180) * 2.8, 0.9, D);
    } else if (f == "post") {
        // A small shoreline construction: a square on the position.
        pen.Fill(Rect(-2.6, -2.6, 2.6, 2.6), 15, 1);
    } else if (f == "mosque") {
        landmarkBase();
        pen.Fill(Minus(Disc(0, 7.5, 3.6), Disc(1.5, 8.3, 3.0)), D);
    } else if (f == "spot") {
        // An observation spot: a cross in the position circle.
        pen.Ring(0, 0, 3.4, 1.0, D);
        pen.Line(-2, 0, 2, 0, 0.9, D), pen.Line(0, -2, 0, 2, 0.9, D);
    } else if (f == "pilots") {
        // A pilot boarding place: the magenta lozenge with a P.
        pen.Outline({{0, 9}, {6, 0}, {0, -9}, {-6, 0}}, 1.3, p.First(13), true, 1);
        Letter(pen, 'P', -1.8, -2.8, p.First(13), where);
    } else if (f == "fender") {
        pen.Fill(Either(Rect(-4.2, -1.5, 4.2, 1.5), Either(Disc(-4.2, 0, 1.5), Disc(4.2, 0, 1.5))), D);
    } else if (f == "rescue") {
        // A rescue station: the cross.
        pen.Fill(Either(Rect(-1.4, -5.5, 1.4, 5.5), Rect(-5.5, -1.4, 5.5, 1.4)), p.First(9), 1);
    } else if (f == "seabed") {
        for (Pt d : {Pt{-2.6, -1.6}, Pt{2.6, -1.6}, Pt{0, 2.4}})
            pen.Fill(Disc(d.x, d.y, std::max(0.9, 0.6 * pen.MinWidth())), D);
    } else if (f == "factory") {
        // A production area: a works with its saw-tooth roof.
        pen.Fill(Poly({{-6, -3.5}, {6, -3.5}, {6, 3}, {3, 0.5}, {3, 3}, {0, 0.5}, {0, 3}, {-3, 0.5}, {-3, 3},
                       {-6, 0.5}}),
                 D);
    } else if (f == "temple") {
        landmarkBase();
        pen.Fill(Rect(-1.6, 2, 1.6, 5.2), D);
        pen.Fill(Poly({{-5, 5}, {5, 5}, {0, 8.2}}), D);
        pen.Fill(Poly({{-3.4, 8}, {3.4, 8}, {0, 11}}), D);
    } else if (f == "silo") {
        landmarkBase();
        pen.Fill(Either(Rect(-2.6, 2, 2.6, 8.4), Disc(0, 8.4, 2.6)), D);
    } else if (f == "tank") {
        landmarkBase();
        pen.Fill(Either(Rect(-5, 2, 5, 6.4), Ellipse(0, 6.4, 5, 1.6)), D);
    } else if (f == "watertower") {
        landmarkBase();
        pen.Line(-2.8, 2, -1.8, 7, 1.0, D), pen.Line(2.8, 2, 1.8, 7, 1.0, D);
        pen.Fill(Either(Rect(-3.6, 7, 3.6, 10), Ellipse(0, 10, 3.6, 1.0)), D);
    } else if (f == "triangulation") {
        pen.Outline({{-4.5, -3}, {4.5, -3}, {0, 4.8}}, 1.1, D);
        pen.Fill(Disc(0, -0.4, 1.0), D);
    }
    // Tracks and routes (origin on the position), in magenta: the calling-in point's
    // circle, with a one-way or two-way arrow along the bearing of the symbol's step
    // (22.5 degrees a step), and the route marker.
    else if (f == "callin" || f == "oneway" || f == "twoway") {
        const int m = p.First(13);
        pen.Ring(0, 0, 4.6, 1.3, m);
        pen.Fill(Disc(0, 0, 1.0), m);
        if (f != "callin")
            Arrow(pen, step * 22.5, 5.2, 13.4, 1.3, m);
        if (f == "twoway")
            Arrow(pen, step * 22.5 + 180, 5.2, 13.4, 1.3, m);
    } else if (f == "routemark") {
        const int m = p.First(13);
        pen.Fill(Poly({{0, 6.5}, {4.2, 0}, {0, -6.5}, {-4.2, 0}}), m, 1);
        pen.Fill(Disc(0, 0, 1.3), 15);
    }
    // Panoramic photos (origin on the position): a camera with the arrow of the way it
    // looks, the symbol's step in 22.5 degrees from north.
    else if (f == "photo") {
        Arrow(pen, step * 22.5, 4.6, 11.2, 1.2, p.First(13));
        pen.Fill(Rect(-4, -2.6, 4, 2.6), D, 15);
        pen.Fill(Rect(-1.6, 2.6, 1.6, 3.7), D);
        pen.Fill(Disc(0, 0, 1.6), 15);
    }
    // Wrecks, rocks and obstructions (origin on the position); the token is the line colour.
    else if (f == "obstruction") {
        Danger(pen, 8, lc);
    } else if (f == "rock") {
        pen.Fill(Poly({{-3.5, -1.5}, {-1, -3}, {3, -2.4}, {3.6, 0.8}, {1, 3}, {-2.6, 2.2}}), 3, lc);
    } else if (f == "rockuw" || f == "rockawash" || f == "rockcov") {
        if (f == "rockuw")
            Danger(pen, 8, lc);
        const double r = 4.4;
        pen.Line(-r, 0, r, 0, 1.3, lc), pen.Line(0, -r, 0, r, 1.3, lc);
        if (f == "rockcov")
            pen.Line(-r * 0.7, -r * 0.7, r * 0.7, r * 0.7, 1.3, lc), pen.Line(-r * 0.7, r * 0.7, r * 0.7, -r * 0.7, 1.3, lc);
        if (f == "rockawash")
            for (double sx : {-2.4, 2.4})
                for (double sy : {-2.4, 2.4})
                    pen.Fill(Disc(sx, sy, std::max(0.9, 0.6 * pen.MinWidth())), lc);
    } else if (f == "wreck") {
        Fishbone(pen, 7, lc);
    } else if (f == "wreckdanger") {
        Danger(pen, 8.5, lc);
        Fishbone(pen, 5.5, lc);
    } else if (f == "hull") {
        pen.Line(-10, 0, 10, 0, 0.9, 12);
        pen.Fill(Poly({{-8, 0}, {8, 0}, {6.5, 3.2}, {-6.5, 3.2}}), lc);
        pen.Fill(Rect(-2.5, 3.2, 2, 5.5), lc);
    }
    // Port services: a white pictogram on a blue square (origin in the middle).
    else if (f.rfind("psg-", 0) == 0) {
        const int W = 15;
        pen.Fill(Rect(-9, -9, 9, 9), 12, 1);
        const std::string g = f.substr(4);
        if (g == "anchor") {
            Anchor(pen, 0, 0, 7.5, W);
        } else if (g == "ship") { // port regulating agencies: the harbour master
            pen.Fill(Poly({{-7.5, -4}, {7.5, -4}, {8.5, -1}, {-8.5, -1}}), W);
            pen.Fill(Rect(-3.5, -1, 3, 2.6), W);
            pen.Line(0, 2.6, 0, 6.5, 1.2, W);
        } else if (g == "flame") {
            pen.Fill(Either(Disc(0, -2.5, 3.6), Poly({{-3.4, -1.5}, {3.4, -1.5}, {0.8, 7}})), W);
        } else if (g == "fuel") {
            pen.Fill(Rect(-5, -6.5, 1.5, 5.5), W);
            pen.Fill(Rect(-3.8, 1, 0.3, 4), 12);
            pen.Line(1.5, 3.5, 4.5, 1.5, 1.2, W), pen.Line(4.5, 1.5, 4.5, -4, 1.2, W);
        } else if (g == "slipway") {
            pen.Line(-8, -6.5, 8, -1.5, 1.4, W);
            pen.Fill(Poly({{-5.5, -3.2}, {4.5, 0}, {5.5, 3}, {-6, -0.2}}), W);
            pen.Line(0, 1, -1.2, 7, 1.1, W);
        } else if (g == "medical") {
            pen.Fill(Rect(-1.9, -6, 1.9, 6), W), pen.Fill(Rect(-6, -1.9, 6, 1.9), W);
        } else if (g == "info") {
            pen.Fill(Disc(0, 4.8, 1.5), W), pen.Fill(Rect(-1.2, -6, 1.2, 2), W);
        } else if (g == "marina") {
            pen.Fill(Poly({{-6.5, -4}, {6.5, -4}, {4.5, -6.5}, {-4.5, -6.5}}), W);
            pen.Line(0, -4, 0, 7, 1.1, W);
            pen.Fill(Poly({{1, -3}, {1, 7}, {6, -3}}), W), pen.Fill(Poly({{-1, -3}, {-1, 5}, {-5, -3}}), W);
        } else if (g == "plane") {
            pen.Fill(Either(Rect(-1.1, -5.5, 1.1, 5), Disc(0, 5, 1.1)), W);
            pen.Fill(Poly({{-7.5, -0.2}, {7.5, -0.2}, {7.5, 1.5}, {1, 3.4}, {-1, 3.4}, {-7.5, 1.5}}), W);
            pen.Fill(Poly({{-3.4, -7}, {3.4, -7}, {3.4, -5.8}, {0, -4.4}, {-3.4, -5.8}}), W);
        } else if (g == "pram") {
            pen.Fill(Both(Disc(0.5, 0, 5.2), Rect(-6, -9, 7, 0)), W);
            pen.Fill(Both(Disc(-0.5, 0.6, 4.6), Rect(-6, 0.6, -0.5, 6)), W);
            pen.Line(5.7, 0, 7, 3.5, 1.1, W);
            pen.Fill(Disc(-2.6, -6.2, 1.5), W), pen.Fill(Disc(3.4, -6.2, 1.5), W);
        } else if (g == "money") { // banks: a banknote
            pen.Fill(Rect(-7.5, -4.5, 7.5, 4.5), W);
            pen.Fill(Disc(0, 0, 2.6), 12);
            pen.Fill(Disc(0, 0, 1.2), W);
            pen.Fill(Rect(-6, -3, -4.6, 3), 12), pen.Fill(Rect(4.6, -3, 6, 3), 12);
        } else if (g == "scissors") {
            pen.Ring(-2.8, -4.6, 1.9, 1.1, W), pen.Ring(2.8, -4.6, 1.9, 1.1, W);
            pen.Line(-1.6, -3, 3.2, 7, 1.5, W), pen.Line(1.6, -3, -3.2, 7, 1.5, W);
        } else if (g == "tent") {
            pen.Fill(Poly({{-7.5, -5.5}, {7.5, -5.5}, {0, 6}}), W);
            pen.Fill(Poly({{-2, -5.5}, {2, -5.5}, {0, -1}}), 12);
            pen.Line(0, 6, 0, 8, 1.0, W);
        } else if (g == "car" || g == "taxi") {
            pen.Fill(Poly({{-7.5, -2.5}, {7.5, -2.5}, {7.5, 1}, {4.5, 1.4}, {2.6, 4.4}, {-3.4, 4.4}, {-5.2, 1.4},
                           {-7.5, 1}}),
                     W);
            pen.Fill(Poly({{-4.2, 1.4}, {-0.6, 1.4}, {-0.6, 3.6}, {-2.8, 3.6}}), 12);
            pen.Fill(Poly({{0.6, 1.4}, {3.6, 1.4}, {2.2, 3.6}, {0.6, 3.6}}), 12);
            for (double x : {-4.2, 4.2})
                pen.Fill(Disc(x, -2.8, 2.1), 12), pen.Fill(Disc(x, -2.8, 1.4), W);
            if (g == "taxi")
                pen.Fill(Rect(-2.2, 5.3, 2.2, 7.3), W);
        } else if (g == "parking") {
            pen.Fill(Rect(-4.5, -7, -1.6, 7), W);
            pen.Fill(Minus(Either(Rect(-4.5, 0, 1.2, 7), Disc(1.2, 3.5, 3.5)),
                           Either(Rect(-1.6, 2.1, 1.2, 4.9), Disc(1.2, 3.5, 1.4))),
                     W);
        } else if (g == "fish") {
            pen.Fill(Fish(0, 0, 15, false, 0), W);
            pen.Fill(Disc(-4.4, 0.8, 0.8), 12);
        } else if (g == "golf") {
            pen.Fill(Ellipse(0, -6, 6.5, 1.6), W);
            pen.Line(-1, -6, -1, 7, 1.1, W);
            pen.Fill(Poly({{-1, 7}, {5.5, 5}, {-1, 3}}), W);
            pen.Fill(Disc(4, -2.8, 1.2), W);
        } else if (g == "gym") { // a dumbbell
            pen.Fill(Rect(-5, -0.8, 5, 0.8), W);
            pen.Fill(Rect(-6.6, -4, -4.4, 4), W), pen.Fill(Rect(4.4, -4, 6.6, 4), W);
            pen.Fill(Rect(-8.2, -2.4, -6.6, 2.4), W), pen.Fill(Rect(6.6, -2.4, 8.2, 2.4), W);
        } else if (g == "bed") {
            pen.Fill(Rect(-7.5, -5, -6, 4), W);
            pen.Fill(Rect(-6, -2.2, 7.5, 0.8), W);
            pen.Fill(Rect(6, -5, 7.5, -2.2), W);
            pen.Fill(Rect(-5.3, 1.6, -2, 3.4), W);
            pen.Fill(Rect(-1.2, 0.8, 7.5, 2.6), W);
        } else if (g == "laundry") { // a washing machine
            pen.Fill(Rect(-6, -7.5, 6, 7.5), W);
            pen.Fill(Rect(-6, 3.8, 6, 4.6), 12);
            pen.Fill(Disc(3.6, 5.9, 0.8), 12);
            pen.Fill(Disc(0, -1.6, 4), 12);
            pen.Fill(Disc(0, -1.6, 2.6), W);
        } else if (g == "museum") { // columns under a pediment
            pen.Fill(Poly({{-7.5, 3.6}, {7.5, 3.6}, {0, 7.5}}), W);
            pen.Fill(Rect(-7, 2.4, 7, 3.6), W);
            for (double x : {-5.4, -1.8, 1.8, 5.4})
                pen.Fill(Rect(x - 1, -4.4, x + 1, 2.4), W);
            pen.Fill(Rect(-7.5, -6.5, 7.5, -4.8), W);
        } else if (g == "police") { // a badge with its star
            pen.Fill(Poly({{-6, 6.5}, {6, 6.5}, {6, 0}, {0, -7.5}, {-6, 0}}), W);
            Star(pen, 0, 1, 3.6, 12);
        } else if (g == "mail") { // an envelope
            pen.Fill(Rect(-7.5, -5, 7.5, 5), W);
            pen.Line(-7.5, 5, 0, -0.8, 1.2, 12), pen.Line(0, -0.8, 7.5, 5, 1.2, 12);
        } else if (g == "repair") { // a spanner
            pen.Line(-4.6, -4.6, 2.4, 2.4, 2.4, W);
            pen.Fill(Minus(Disc(3.8, 3.8, 3.6), Poly({{3.6, 3.6}, {9, 5.2}, {5.2, 9}})), W);
            pen.Fill(Minus(Disc(-5, -5, 2.6), Disc(-5, -5, 1.1)), W);
        } else if (g == "food") { // knife and fork
            pen.Fill(Rect(-4.1, -7.5, -2.7, 1.5), W);
            pen.Fill(Rect(-5.8, 1, -1, 2.4), W);
            for (double x : {-5.8, -3.9, -2.0})
                pen.Fill(Rect(x, 2.4, x + 1, 7), W);
            pen.Fill(Rect(2.2, -7.5, 3.6, 0.5), W);
            pen.Fill(Both(Ellipse(3.6, 2.5, 2.2, 5), Rect(1.4, 0.5, 3.6, 7.5)), W);
        } else if (g == "cart") { // a shopping trolley
            pen.Fill(Poly({{-5.5, 4}, {7, 4}, {5.6, -1.5}, {-4, -1.5}}), W);
            pen.Line(-5.5, 4, -7.5, 6.5, 1.2, W);
            pen.Line(-4, -1.5, -4.4, -3.4, 1.1, W), pen.Line(-4.4, -3.4, 5.6, -3.4, 1.1, W);
            pen.Fill(Disc(-3, -5.6, 1.4), W), pen.Fill(Disc(4.2, -5.6, 1.4), W);
        } else if (g == "bus") {
            pen.Fill(Rect(-6, -5, 6, 7), W);
            pen.Fill(Rect(-4.6, 1.6, 4.6, 5), 12);
            pen.Fill(Disc(-3.8, -2.6, 0.9), 12), pen.Fill(Disc(3.8, -2.6, 0.9), 12);
            pen.Fill(Rect(-5.4, -7.5, -3, -5), W), pen.Fill(Rect(3, -7.5, 5.4, -5), W);
        } else if (g == "weather") { // the sun behind a cloud
            pen.Fill(Disc(2.6, 3, 3), W);
            for (double a : {0.0, 45.0, 90.0, 135.0, 180.0})
                pen.Line(2.6 + std::cos(a * kPi / 180) * 4.2, 3 + std::sin(a * kPi / 180) * 4.2,
                         2.6 + std::cos(a * kPi / 180) * 5.4, 3 + std::sin(a * kPi / 180) * 5.4, 1.1, W);
            const Inside cloud = Either(Either(Disc(-3.4, -2.6, 2.6), Disc(0, -1.2, 3.2)),
                                        Either(Disc(3.6, -3, 2.2), Rect(-3.4, -5.2, 3.6, -3)));
            pen.Fill(Either(Either(Disc(-3.4, -2.6, 3.6), Disc(0, -1.2, 4.2)),
                            Either(Disc(3.6, -3, 3.2), Rect(-4.4, -6.2, 4.6, -3))),
                     12);
            pen.Fill(cloud, W);
        } else {
            Fail(where + ": unknown figure " + f);
        }
    } else {
        Fail(where + ": unknown figure " + f);
    }
}

// Every symbol of the set: drawn where the table draws one, else the placeholder.
Bytes Symbols(const SymbolSet& s, const std::vector<const Pivot*>& pivots, const Table& t, bool ids,
              std::vector<bool>* drawn)
{
    CheckSet(s);
    std::vector<const Draw*> by(s.count, nullptr);
    std::vector<int> token(s.count, 0);
    for (const Draw& d : t.draws) {
        if (std::find(d.sets.begin(), d.sets.end(), s.name) == d.sets.end())
            continue;
        for (size_t k = 0; k < d.tokens.size(); k++) {
            const int i = d.first + (int)k;
            if (i < 0 || i >= s.count)
                Fail(d.where + ": " + s.name + " has no symbol " + std::to_string(i));
            if (by[i] != nullptr)
                Fail(d.where + ": " + s.name + " symbol " + std::to_string(i) + " is drawn by " + by[i]->where);
            by[i] = &d;
            token[i] = (int)k;
        }
    }
    auto design = t.designs.find(s.name);
    const double dw = design != t.designs.end() ? design->second.first : s.w;
    const double dh = design != t.designs.end() ? design->second.second : s.h;
    Bytes out;
    drawn->assign(s.count, false);
    for (int i = 0; i < s.count; i++) {
        if (ids || by[i] == nullptr) {
            Placeholder(s, pivots, i).Pack(out, s.bytes);
            continue;
        }
        Canvas4 c(s.w, s.h);
        const Spot hot = PivotOf(*pivots[0], s, i);
        Pen pen{c, std::min(s.w / dw, s.h / dh), hot.x + 0.5, hot.y + 0.5};
        Figure(pen, by[i]->figure, ParsePaint(by[i]->tokens[token[i]], by[i]->where), token[i], by[i]->where);
        (*drawn)[i] = true;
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
    tool::Args args(argc, argv, kHelp);
    const char* words[3] = {};
    static const char* const names[] = {"TABLE.tsv", "FONT", "OUT.cpp", nullptr};
    args.Operands(words, names);
    if (args.Stop())
        return args.Status();
    const char *table = words[0], *font = words[1], *out = words[2];
    if (!tool::ReadableFile("gen_chart_art", table) || !tool::ReadableFile("gen_chart_art", font) || !tool::Writable("gen_chart_art", out))
        return 1;
    const Table t = Read(table);

    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, font, 0, &face) != 0)
        Fail(std::string("cannot open the face ") + font);

    // Fail() ends the program: the temporary goes with it.
    tool::OutFile file("gen_chart_art", out);
    FILE* o = file.File();
    if (o == nullptr)
        exit(1);
    fprintf(o, "// Generated by gen_chart_art from %s and %s; do not edit.\n", table, font);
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

    for (const auto& d : t.designs)
        if (!byName.count(d.first))
            Fail("design: no set " + d.first);
    for (const Draw& d : t.draws)
        for (const std::string& name : d.sets)
            if (!byName.count(name))
                Fail(d.where + ": no set " + name);

    std::vector<std::string> rows, idRows;
    std::string lookup;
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
        std::vector<bool> drawn, none;
        Array(o, "U8", s.name, Symbols(s, ps, t, false, &drawn), false);
        Array(o, "U8", "s_au8" + s.name + "_Ids", Symbols(s, ps, t, true, &none), true);
        Bytes flags(drawn.begin(), drawn.end());
        Array(o, "U8", "s_au8" + s.name + "_Drawn", flags, true);
        rows.push_back(row(s.name, s.name, s.slot, s.w, s.h, s.bytes, s.count));
        idRows.push_back(row(s.name, "s_au8" + s.name + "_Ids", s.slot, s.w, s.h, s.bytes, s.count));
        lookup += "    case " + std::to_string(s.slot) + ": return nIndex >= 0 && nIndex < " + std::to_string(s.count) +
                  " && s_au8" + s.name + "_Drawn[nIndex] != 0;\n";
    }
    setTable("GR_ART_asChartBitmapIds", idRows);
    fprintf(o, "bool GR_ART_bIsDrawn(SINT nSlot, SINT nIndex)\n{\n    switch (nSlot) {\n%s    default: return false;\n    }\n}\n\n",
            lookup.c_str());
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

    return file.Commit() ? 0 : 1;
}
