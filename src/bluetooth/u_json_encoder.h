// JSON writer: an indented text written piece by piece to a stdio stream.
#pragma once
#include <cstdio>

#include "bluetooth/u_json_decoder.h"

enum { STATE_GO = 0, STATE_OK = 1, STATE_KEY = 2, STATE_OBJECT_END = 3, STATE_ARRAY_END = 4 };

typedef struct JSON_encoder_struct {
    unsigned valid;
    int state;
    int depth;
    int top;
    int stack[JSON_STACK_DEPTH];
} * JSON_encoder;

// Writes "{" for JSON_TYPE_OBJECT, otherwise "["; NULL when memory runs out.
JSON_encoder new_JSON_encoder(FILE* stream, JSON_type_t kind);
// One member, element or end mark; returns 0, or -1 for a real that is not
// finite (nothing is written then).
int JSON_encode(JSON_encoder je, int type, const char* name, void* value, FILE* stream);
// Appends a line feed and three spaces per level to `text` (at least
// 2 + 3 * JSON_STACK_DEPTH bytes free).
void JSON_LineReturn(JSON_encoder je, char* text);
// The closing line; frees the writer; returns 0.
int JSON_encoder_done(JSON_encoder je, FILE* stream, JSON_type_t kind);
