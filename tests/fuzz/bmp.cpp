// A lake card's BMP picture as the lake-chart library loads it (8-bit,
// palette, bottom-up or top-down rows), then turned into a small image at a
// few angles.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "card_folder.h"
#include "lakechart/cl_bitmap.h"
#include "lakechart/cl_heap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& root = fuzzcard::Root("bmpfuzz");
    if (root.empty())
        return 0;
    const std::string path = root + "/pic.bmp";
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fwrite(data, 1, size, f);
        fclose(f);
    }
    static std::vector<unsigned char> heap(1u << 20);
    if (ClSetHeap(heap.data(), (unsigned)heap.size()) != 1)
        return 0;
    BitmapRec bmp;
    BmInit(&bmp);
    if (BmLoad(&bmp, path.c_str()) == clError_Success && BmIsValid(&bmp)) {
        std::vector<unsigned char> out(48 * 40);
        for (int degrees : {0, 90, 135, 271})
            BmRotateCopy(&bmp, bmp.nWidth / 2, bmp.nHeight / 2, degrees, out.data(), 48, 40);
    }
    BmDestroy(&bmp);
    void* back = nullptr;
    ClReleaseHeap(&back);
    return 0;
}
