// JPEG glue over the C request functions of iit_jpegcore.c, one row of flags per
// decoder: what is checked against the job before decoding, how it scales.
#include "imagery/iit_jpeg.h"

#include "imagery/iit_jpegcore.h"
#include "platform/u_file.h"

#include <cstdio>

namespace {

// The stream of the file decode in progress; FromFile opens it and both FromFile and CloseJPGFile
// close it, so it is null between requests.
FILE* gJpgFileStream = nullptr;

// Flag rows per set: the toolkit turns on fancy upsampling and block smoothing, the tiled set only
// turns dithering off, and the terrain set does all three; decode turns off any of these features
// whose bit is clear.
constexpr unsigned kToolkit = IIT_JPEG_FANCY | IIT_JPEG_SMOOTH;
constexpr unsigned kTiled = IIT_JPEG_NO_DITHER;
constexpr unsigned kTerrain = IIT_JPEG_FANCY | IIT_JPEG_SMOOTH | IIT_JPEG_NO_DITHER;

// Copies the job into a decode request. A null data pointer or a non-positive size becomes size 0,
// and a non-positive out size becomes capacity 0, which fails every full decode's room check
// because any output has at least one byte.
IitJpegDecodeRequest Request(const JpegJob* job, int set, unsigned flags)
{
    IitJpegDecodeRequest r{};
    r.data = job->data;
    r.size = job->data != nullptr && job->dataSize > 0 ? (unsigned long)job->dataSize : 0;
    r.set = set;
    r.flags = flags;
    r.width = job->width;
    r.height = job->height;
    r.components = job->components;
    r.out = job->outBuffer;
    r.outCapacity = job->outBufferSize > 0 ? (unsigned long)job->outBufferSize : 0;
    r.memoryLimit = IIT_JPEG_MEMORY_LIMIT;
    return r;
}

// The request arrives by value, so the scale fields never reach the caller's copy; a zero
// numerator or denominator is refused before libjpeg is reached.
int Scaled(IitJpegDecodeRequest r, unsigned num, unsigned denom)
{
    if (num == 0 || denom == 0)
        return 0;
    r.flags |= IIT_JPEG_SCALE_FIXED;
    r.num = num;
    r.denom = denom;
    return iit_jpeg_decode_request(&r);
}

// Overwrites the caller's flags, so every GetInfo entry reads only the header; the job's
// dimensions change only when the header reads as JPEG_HEADER_OK.
int Header(JpegJob* job, IitJpegDecodeRequest r)
{
    r.flags = IIT_JPEG_HEADER_ONLY;
    if (!iit_jpeg_decode_request(&r))
        return 0;
    job->width = r.width;
    job->height = r.height;
    job->components = r.components;
    return 1;
}

// A file request: the stream is kept in gJpgFileStream while libjpeg reads it.
int FromFile(const char* path, IitJpegDecodeRequest* r)
{
    // A stream left open by an earlier request is closed first, so at most one file is held at a
    // time.
    CloseJPGFile();
    gJpgFileStream = path != nullptr ? U_FILE_pfOpenInPlaceWithin(path) : nullptr;
    if (gJpgFileStream == nullptr)
        return 0;
    r->file = gJpgFileStream;
    const int ok = iit_jpeg_decode_request(r);
    CloseJPGFile();
    return ok;
}

int Compress(JpegJob* job, int set)
{
    // Only zero sizes are refused here; negative sizes and components other than 1 or 3 are
    // refused by iit_jpeg_compress_request.
    if (job->width == 0 || job->height == 0 || job->components == 0)
        return 0;
    IitJpegCompressRequest r{};
    r.set = set;
    r.width = job->width;
    r.height = job->height;
    r.components = job->components;
    r.quality = job->quality;
    r.data = job->data;
    r.out = job->outBuffer;
    r.outCapacity = job->outBufferSize > 0 ? (unsigned long)job->outBufferSize : 0;
    if (!iit_jpeg_compress_request(&r))
        return 0;
    job->outSize = (int)r.outSize;
    return 1;
}

} // namespace

int JpegGetFileInfo(const char* path, JpegJob* job)
{
    IitJpegDecodeRequest r = Request(job, IIT_JPEG_SET_IIT, IIT_JPEG_HEADER_ONLY);
    if (!FromFile(path, &r))
        return 0;
    job->width = r.width;
    job->height = r.height;
    job->components = r.components;
    return 1;
}

int JpegFileDecompress(const char* path, JpegJob* job)
{
    // File decodes must match the job exactly: the stream's width and height must equal the job's,
    // and outBufferSize must hold the full stream.
    IitJpegDecodeRequest r = Request(job, IIT_JPEG_SET_IIT, kToolkit | IIT_JPEG_SIZE_EQUAL | IIT_JPEG_ROOM_STREAM);
    return FromFile(path, &r);
}

int JpegFileDecompressScale(const char* path, JpegJob* job, unsigned num, unsigned denom)
{
    if (num == 0 || denom == 0)
        return 0;
    // This file scale checks neither the job's size nor the unscaled stream against the buffer,
    // only the scaled output.
    IitJpegDecodeRequest r = Request(job, IIT_JPEG_SET_IIT, kToolkit | IIT_JPEG_SCALE_FIXED);
    r.num = num;
    r.denom = denom;
    return FromFile(path, &r);
}

int JpegMemGetInfo(JpegJob* job) { return Header(job, Request(job, IIT_JPEG_SET_IIT, 0)); }

int JpegMemDecompress(JpegJob* job)
{
    IitJpegDecodeRequest r = Request(job, IIT_JPEG_SET_IIT, kToolkit | IIT_JPEG_SIZE_EQUAL | IIT_JPEG_ROOM_STREAM);
    return iit_jpeg_decode_request(&r);
}

int JpegMemDecompressScale(JpegJob* job, unsigned num, unsigned denom)
{
    // The size and room checks are made against the unscaled stream, so the buffer must hold the
    // full-size image even though only the scaled one is written.
    return Scaled(Request(job, IIT_JPEG_SET_IIT, kToolkit | IIT_JPEG_SIZE_EQUAL | IIT_JPEG_ROOM_STREAM), num, denom);
}

// Returns 0 when no file is open, otherwise fclose's result, which is also 0 on success; the
// pointer is cleared either way.
int CloseJPGFile(void)
{
    if (gJpgFileStream == nullptr)
        return 0;
    const int rc = std::fclose(gJpgFileStream);
    gJpgFileStream = nullptr;
    return rc;
}

// Only the scaled output is held against the buffer: a tile decoded at 1/8 fits
// a scratch an eighth of its edge.
int TJpegDecompressScale(JpegJob* job, unsigned num, unsigned denom)
{
    return Scaled(Request(job, IIT_JPEG_SET_TPG, kTiled), num, denom);
}

int TJpegDecompress(JpegJob* job)
{
    IitJpegDecodeRequest r = Request(job, IIT_JPEG_SET_TPG, kTiled | IIT_JPEG_SIZE_EQUAL | IIT_JPEG_ROOM_STREAM);
    return iit_jpeg_decode_request(&r);
}

int TJpegGetInfo(JpegJob* job) { return Header(job, Request(job, IIT_JPEG_SET_TPG, 0)); }

int TJpegCompress(JpegJob* job) { return Compress(job, IIT_JPEG_SET_TPG); }

int JpegDecompress(JpegJob* job)
{
    // The scale comes from the job: job width over stream width picks the largest of 1/1 to 1/8
    // that still reaches the job width, so 256 of 1024 gives 1/4. The buffer must hold job width x
    // height x components.
    IitJpegDecodeRequest r = Request(job, IIT_JPEG_SET_TERRAIN, kTerrain | IIT_JPEG_ROOM_JOB | IIT_JPEG_SCALE_TO_WIDTH);
    return iit_jpeg_decode_request(&r);
}

int JpegGetInfo(JpegJob* job) { return Header(job, Request(job, IIT_JPEG_SET_TERRAIN, 0)); }

int JpegCompress(JpegJob* job) { return Compress(job, IIT_JPEG_SET_TERRAIN); }

namespace iit_terrain {
// Thin wrappers let C++ callers in iit_terrain use libjpeg-style names while the C definitions
// keep distinct symbols.
void jpeg_mem_src(j_decompress_ptr cinfo, JpegMemSource* src) { iit_terrain_mem_src_attach(cinfo, src); }
void jpeg_to_mem_dest(j_compress_ptr cinfo, JpegMemDest* dest) { iit_terrain_mem_dest_attach(cinfo, dest); }
} // namespace iit_terrain
