// JPEG glue: the image toolkit's set (files and memory), the tiled-image set and
// the 3D terrain set. Every function returns 1 or 0; a corrupt stream is a 0.
#pragma once
#include "imagery/iit_jpegmem.h"

typedef struct _JpegJob {
    int width;
    int height;
    int components; // bytes per pixel expected: 1 grey, 3 colour
    int quality;    // compression only, 0..100
    unsigned char* data;
    int dataSize;
    unsigned char* outBuffer;
    int outBufferSize;
    int outSize;    // compression: bytes produced
} JpegJob;

// Toolkit set.
int JpegGetFileInfo(const char* path, JpegJob* job);
int JpegFileDecompress(const char* path, JpegJob* job);
int JpegFileDecompressScale(const char* path, JpegJob* job, unsigned num, unsigned denom);
int JpegMemGetInfo(JpegJob* job);
int JpegMemDecompress(JpegJob* job);
int JpegMemDecompressScale(JpegJob* job, unsigned num, unsigned denom);
int CloseJPGFile(void);

// Tiled-image set.
int TJpegDecompressScale(JpegJob* job, unsigned num, unsigned denom);
int TJpegDecompress(JpegJob* job);
int TJpegGetInfo(JpegJob* job);
int TJpegCompress(JpegJob* job);

// 3D terrain set; the memory managers share libjpeg's own names, so they live here.
int JpegDecompress(JpegJob* job);
int JpegGetInfo(JpegJob* job);
int JpegCompress(JpegJob* job);
namespace iit_terrain {
void jpeg_mem_src(j_decompress_ptr cinfo, JpegMemSource* src);
void jpeg_to_mem_dest(j_compress_ptr cinfo, JpegMemDest* dest);
} // namespace iit_terrain

// The decoder's working memory per decode, bytes.
constexpr long IIT_JPEG_MEMORY_LIMIT = 16L << 20;
