/* Memory source and destination records of the JPEG glue (libjpeg 6b interface). */
#pragma once
#include <stddef.h>
#include <stdio.h>

#include <jpeglib.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct JpegMemSource {
    struct jpeg_source_mgr pub;
    const JOCTET* start;
    JOCTET eoi[2]; /* the end-of-image marker fed once the stream is used up */
    size_t length;
} JpegMemSource;

typedef struct JpegMemDest {
    struct jpeg_destination_mgr pub;
    JOCTET* start;
    size_t capacity;
    size_t written;
} JpegMemDest;

void iit_jpeg_mem_src(j_decompress_ptr cinfo, JpegMemSource* src);
void tpg_jpeg_mem_src(j_decompress_ptr cinfo, JpegMemSource* src);
void tpg_jpeg_to_mem_dest(j_compress_ptr cinfo, JpegMemDest* dest);
/* The terrain set's attach functions; the C++ names jpeg_mem_src and
 * jpeg_to_mem_dest (namespace iit_terrain) wrap them. */
void iit_terrain_mem_src_attach(j_decompress_ptr cinfo, JpegMemSource* src);
void iit_terrain_mem_dest_attach(j_compress_ptr cinfo, JpegMemDest* dest);

#ifdef __cplusplus
}
#endif
