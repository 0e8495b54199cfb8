/* The one place that calls libjpeg: C only, so that the fatal-error exit's
 * longjmp never crosses a C++ frame. The glue of iit_jpeg.h fills a request and
 * gets 1 or 0 back. */
#pragma once
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Which memory source or destination record set serves a request. */
enum { IIT_JPEG_SET_IIT = 0, IIT_JPEG_SET_TPG = 1, IIT_JPEG_SET_TERRAIN = 2 };

/* Checks and parameters of one decode (bit flags). */
enum {
    IIT_JPEG_HEADER_ONLY = 1 << 0,    /* read the header, fill width/height/components, stop */
    IIT_JPEG_SIZE_EQUAL = 1 << 1,     /* stream width and height must equal the job's */
    IIT_JPEG_ROOM_STREAM = 1 << 2,    /* capacity >= stream width x height x components */
    IIT_JPEG_ROOM_JOB = 1 << 3,       /* capacity >= job width x height x components */
    IIT_JPEG_SCALE_FIXED = 1 << 4,    /* scale num / denom */
    IIT_JPEG_SCALE_TO_WIDTH = 1 << 5, /* scale job width / stream width */
    IIT_JPEG_FANCY = 1 << 6,          /* fancy upsampling on (else off) */
    IIT_JPEG_SMOOTH = 1 << 7,         /* block smoothing on (else off) */
    IIT_JPEG_NO_DITHER = 1 << 8,
};

typedef struct IitJpegDecodeRequest {
    FILE* file;                 /* a stdio source, or NULL for memory */
    const unsigned char* data;  /* memory source */
    unsigned long size;
    int set;                    /* IIT_JPEG_SET_... */
    unsigned flags;
    unsigned num, denom;
    int width, height, components; /* the job's expectation; filled by HEADER_ONLY */
    unsigned char* out;
    unsigned long outCapacity;
    long memoryLimit;           /* the decoder's working memory, bytes */
    /* results */
    int headerStatus;           /* jpeg_read_header's result */
    int outWidth, outHeight, outComponents;
} IitJpegDecodeRequest;

/* 1 when decoded (or the header read), 0 on any failure including a fatal decoder error. */
int iit_jpeg_decode_request(IitJpegDecodeRequest* r);

typedef struct IitJpegCompressRequest {
    int set;
    int width, height, components, quality;
    const unsigned char* data;
    unsigned char* out;
    unsigned long outCapacity;
    unsigned long outSize; /* result */
} IitJpegCompressRequest;

int iit_jpeg_compress_request(IitJpegCompressRequest* r);

#ifdef __cplusplus
}
#endif
