// Captures read back from a card folder made of the input (tests/fuzz/
// card_folder.h): the thumbnail list built from the headers, walked both
// ways and searched by place, each thumbnail loaded and each picture decoded
// into a screen, as the capture review does.
#include <stdint.h>

#include <new>
#include <string>
#include <vector>

#include "card/t_capture.h"
#include "card/t_mmc.h"
#include "card_folder.h"
#include "core/h_database.h"
#include "graphics/g_buffers.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "platform/p_cmd_ids.h"

namespace {

// A record's name-index byte picks one of these six names modulo 6. For example, index 8 gives 8 %
// 6 = 2, which is "R00002.DAT".
const char* const kNames[] = {"S00001.DAT", "S00001.PNG", "R00002.DAT", "S00003.DAT", "S00003.PNG", "S00004.DAT"};

// Builds M with placement new in memory from H_MEMORY_pvMalloc, value-initialised, then sets its
// command id. The message is not released here.
template <typename M> M* NewMsg(CMD_ID cmd)
{
    auto* m = new (H_MEMORY_pvMalloc(sizeof(M))) M();
    m->header.Cmd = cmd;
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = false;
    const std::string& root = fuzzcard::Root("capfuzz");
    if (root.empty())
        return 0;
    // The kernel and database are set up only on the first input of the process.
    if (!started) {
        started = true;
        L_KERNEL_vInit();
        H_DATABASE_vInit();
    }
    const std::string dir = root + "/card";
    // Write empties the SNAPSHOT folder before it writes, so no file from the previous input
    // survives.
    fuzzcard::Write(dir + "/SNAPSHOT", kNames, sizeof kNames / sizeof kNames[0], data, size);
    T_MMC_vSetCaptureFolder(dir.c_str());
    T_MMC_vInvalidateThumbNailList();
    T_MMC_u32ThumbNailsInList();
    char name[THUMBNAIL_NAME_SIZE];
    std::vector<std::string> names;
    // The forward walk collects at most 8 names, and the backward walk adds more until there are
    // 16 in all. Each step copies name into a std::string first, because the same buffer also
    // receives the next name.
    for (THUMBNAIL_TYPE t = T_MMC_eFindFirstThumbNail(name, nullptr); t != THUMBNAIL_NONE && names.size() < 8;
         t = T_MMC_eFindNextThumbNail(std::string(name).c_str(), name, nullptr))
        names.push_back(name);
    for (THUMBNAIL_TYPE t = T_MMC_eFindLastThumbNailImage(name, nullptr); t != THUMBNAIL_NONE && names.size() < 16;
         t = T_MMC_eFindPreviousThumbNailImage(std::string(name).c_str(), name, nullptr))
        names.push_back(name);
    THUMBNAIL_HEADER_TYPE found = {};
    // The thumbnail found by this place search is not used afterwards.
    T_MMC_bFindThumbNailByLocation(POINT{-2, 0}, &found);

    // These are made once and reused for every input. The screen's buffer points at px, which
    // holds one U16 per pixel.
    static auto* thumb = new THUMBNAIL_DATA_FILE();
    static std::vector<U16> px(SCREEN_WIDTH * SCREEN_HEIGHT);
    static BITMAP* screen = [] {
        BITMAP* b = G_BUFFERS_pCreateFullScreenBitmapHeader();
        b->pBuffer = reinterpret_cast<U32*>(px.data());
        return b;
    }();
    for (const std::string& n : names) {
        THUMBNAIL_HEADER_TYPE slot = {};
        slot.snapshot = thumb;
        auto* t = NewMsg<MSG_LOAD_THUMBNAIL>(CMD_ID_LOAD_THUMBNAIL);
        t->pFilename = U_UTILS_strdup(n.c_str());
        t->pThumbnailDestination = &slot;
        T_MMC_vHandleMessage(&t->header.msghdr);
        std::string png = n;
        // Swaps the extension, so "S00003.DAT" becomes "S00003.PNG", the picture that belongs to
        // that header.
        png.replace(png.size() - 3, 3, "PNG");
        auto* b = NewMsg<MSG_LOAD_BITMAP>(CMD_ID_LOAD_BMP);
        b->pBitmap = screen;
        b->pFileName = U_UTILS_strdup(png.c_str());
        T_MMC_vHandleMessage(&b->header.msghdr);
    }
    T_MMC_vSetCaptureFolder(nullptr);
    return 0;
}
