// Test support for the bitmap-font text, the cell files and the label pass:
// lake cards written by tools/lakecard.py (its text module) into a fresh
// temporary folder, a heap for the library, and 8-bit canvases with guard
// bytes round them.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <vector>

#include "lakechart/cl_bitmap.h"

namespace lk_text_test {

// Glyphs of the card writer: height size / 2; digits size / 4 wide, other
// printable characters one more, the space and the fallback glyph 2.
inline int GlyphHeight(int size) { return size / 2; }
inline int DigitWidth(int size) { return size / 4; }
inline int LetterWidth(int size) { return size / 4 + 1; }
constexpr int kFallbackWidth = 2;

// The point where the four cells of the card's finest grid meet.
constexpr int kCentreX = 501000;
constexpr int kCentreY = 5501000;

// Writes a card below a new temporary root with the writer's options;
// returns the card folder (root + "Shoalbk/"). The root is removed by Remove.
std::string WriteCard(const char* tag, const std::string& options = "");
void Remove(const std::string& folder);

class LibraryHeap {
public:
    explicit LibraryHeap(size_t bytes);
    ~LibraryHeap();
    LibraryHeap(const LibraryHeap&) = delete;
    LibraryHeap& operator=(const LibraryHeap&) = delete;

private:
    std::vector<unsigned char> m_buffer;
};

// A w x h target with an empty palette inside a larger buffer whose guard
// bytes show any write outside the target.
class Canvas {
public:
    Canvas(int w, int h, unsigned char fill = 0xEE);
    BitmapRec bm;
    unsigned char At(int x, int row) const { return bm.pBits[size_t(row) * bm.nWidth + x]; }
    int Count(unsigned char index) const;
    bool GuardsIntact() const;
    // The smallest rectangle holding every pixel of `index`: x0, row0, x1, row1 (inclusive).
    bool Box(unsigned char index, int* x0, int* r0, int* x1, int* r1) const;

private:
    static constexpr size_t kGuard = 4096;
    std::vector<unsigned char> m_store;
    unsigned char m_fill;
};

} // namespace lk_text_test
