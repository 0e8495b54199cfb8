// Writes one page of the frame-buffer stand-in file as a PNG.
#include "tool_args.h"

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

const char kHelp[] = R"help(usage: fbshot FB [PAGE|-] [OUT.png]

Writes one page (800 x 480, 16-bit) of the frame-buffer stand-in file FB as a
PNG: page PAGE (0 to 3), or with "-" or no PAGE the page on the screen, from
the pan position kept beside the file in FB.pan. OUT.png defaults to
pageN.png in the current folder; its name is printed.

Exit status: 0 written, 1 FB or FB.pan unreadable or no regular file, FB short, or
OUT.png not written, 2 usage.
)help";

constexpr int WIDTH = 800;
constexpr int HEIGHT = 480;
// Each page holds 800 * 480 pixels at two bytes each, so 768000 bytes, and page N starts at byte N
// * 768000 of FB.
constexpr long PAGE_BYTES = WIDTH * HEIGHT * 2;

// The page on the screen, in *page: 0 without a pan file or a pan position in it. A pan file that
// is there but cannot be read as one (a FIFO would keep fbshot waiting for a writer) is refused.
bool ShownPage(const std::string& fbPath, int* page)
{
    const std::string panPath = fbPath + ".pan";
    *page = 0;
    struct stat st;
    // Only a missing pan file means page 0; any other stat failure falls through to the
    // readability check, so it is reported rather than ignored.
    if (stat(panPath.c_str(), &st) != 0 && errno == ENOENT)
        return true;
    if (!tool::ReadableFile("fbshot", panPath.c_str()))
        return false;
    std::ifstream pan(panPath);
    unsigned x = 0, y = 0, yres = HEIGHT;
    // All three numbers must parse and yres must be nonzero (it is a divisor); otherwise the page
    // stays 0. For example, "0 960 480" gives page 960 / 480 = 2.
    if ((pan >> x >> y >> yres) && yres != 0)
        *page = (int)(y / yres);
    return true;
}

// Expands each RGB565 pixel to 8-bit RGB by repeating the channel's top bits in the new low bits,
// so full scale stays full: red 31 gives (31 << 3) | (31 >> 2) = 255, and green 63 gives (63 << 2)
// | (63 >> 4) = 255.
bool WritePng(FILE* f, const std::vector<unsigned short>& px)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng jumps back here on any later write error, and the function then returns false.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(WIDTH * 3);
    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            // Pixels are taken from the file in host byte order.
            unsigned v = px[(size_t)y * WIDTH + x];
            unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
            row[x * 3 + 0] = (png_byte)((r << 3) | (r >> 2));
            row[x * 3 + 1] = (png_byte)((g << 2) | (g >> 4));
            row[x * 3 + 2] = (png_byte)((b << 3) | (b >> 2));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    tool::Args args(argc, argv, kHelp);
    const char *fb = nullptr, *outPath = nullptr;
    // A page of -1 stands for "none given" and for "-", and main then takes the shown page from
    // FB.pan.
    int page = -1;
    bool pageGiven = false;
    while (args.More()) {
        if (!fb) {
            fb = args.Operand("FB");
        } else if (!pageGiven) {
            pageGiven = true;
            // "-" is used up as text so that the next operand is read as OUT.png.
            if (strcmp(args.Peek(), "-") == 0)
                args.Text();
            else
                page = (int)args.Int(0, 3, "PAGE");
        } else if (!outPath) {
            outPath = args.Operand("OUT.png");
        } else {
            args.Refuse();
        }
    }
    args.Need(fb, "FB");
    if (args.Stop())
        return args.Status();
    if (!tool::ReadableFile("fbshot", fb))
        return 1;
    const std::string fbPath = fb;
    if (page < 0 && !ShownPage(fbPath, &page))
        return 1;
    // The default name uses the resolved page, including one taken from the pan file.
    std::string out = outPath ? outPath : "page" + std::to_string(page) + ".png";
    if (!tool::Writable("fbshot", out.c_str()))
        return 1;

    std::ifstream in(fbPath, std::ios::binary);
    std::vector<unsigned short> px((size_t)WIDTH * HEIGHT);
    // A page past the end of a short FB, including one from the pan file, fails the seek or the
    // read, and the program exits 1.
    in.seekg(page * PAGE_BYTES);
    if (!in || !in.read(reinterpret_cast<char*>(px.data()), PAGE_BYTES)) {
        fprintf(stderr, "fbshot: cannot read page %d of %s\n", page, fbPath.c_str());
        return 1;
    }
    tool::OutFile png("fbshot", out.c_str());
    if (png.File() == nullptr)
        return 1;
    if (!WritePng(png.File(), px)) {
        fprintf(stderr, "fbshot: cannot write %s\n", out.c_str());
        return 1;
    }
    // Commit is reached only after a complete PNG has been written.
    if (!png.Commit())
        return 1;
    printf("%s\n", out.c_str());
    return 0;
}
