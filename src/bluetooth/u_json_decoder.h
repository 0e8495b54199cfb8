// JSON reader: a table-driven checker that builds a tree of nodes, with
// accessors. The tree belongs to the caller until JSON_decoder_done.
#pragma once
#include "kernel/l_types.h"

typedef enum {
    JSON_TYPE_STRING = 0,
    JSON_TYPE_INT = 1,
    JSON_TYPE_INT64 = 2,
    JSON_TYPE_REAL = 3,
    JSON_TYPE_OBJECT = 4,
    JSON_TYPE_OBJECT_END = 5,
    JSON_TYPE_ARRAY = 6,
    JSON_TYPE_ARRAY_END = 7,
    JSON_TYPE_BOOLEAN_TRUE = 8,
    JSON_TYPE_BOOLEAN_FALSE = 9,
    JSON_TYPE_NULL = 10,
    JSON_TYPE_UNKNOWN = 11
} JSON_type_t;

constexpr int JSON_MAX_CHILDREN = 200;
constexpr int JSON_KEY_SIZE = 64;
constexpr int JSON_STRING_SIZE = 1024;
constexpr int JSON_STACK_DEPTH = 200;
constexpr unsigned JSON_CHECKER_VALID = 0xBABAB00E;

typedef struct JSON_decoder_value_s* JSON_decoder;
struct JSON_decoder_value_s {
    JSON_type_t type;
    int iDepth; // slot number in the parent
    char key[JSON_KEY_SIZE];
    int iCount;
    JSON_decoder parent;
    void* value[JSON_MAX_CHILDREN];
};

enum { MODE_ARRAY = 0, MODE_DONE = 1, MODE_KEY = 2, MODE_OBJECT = 3 };

struct JSON_scratch; // per-parse string buffer and pending scalar
typedef struct JSON_checker_struct {
    unsigned valid;
    int state;
    int depth;
    int top;
    int* stack;
    JSON_scratch* scratch;
} * JSON_checker;

JSON_decoder new_JSON_decoder(const char* text);
void JSON_decoder_done(JSON_decoder node);
JSON_type_t JSON_util_get_type(JSON_decoder node);
int JSON_util_get_child_count(JSON_decoder node);
char* JSON_util_get_key(JSON_decoder node);
JSON_decoder JSON_util_get_child(JSON_decoder node, int i);
char* JSON_util_get_string(JSON_decoder node);
int JSON_util_get_int(JSON_decoder node);
U64 JSON_util_get_int64(JSON_decoder node);
// TRUE for an integer written with a minus sign (and not zero).
BOOLEAN JSON_util_is_negative(JSON_decoder node);
double JSON_util_get_real(JSON_decoder node);
void JSON_util_print(JSON_decoder node, int level);

// The checker alone: a stack of `depth` modes, MODE_DONE at the bottom.
JSON_checker new_JSON_checker(int depth);
// One character: 1 accepted (the current node may change), 0 refused (the
// checker is then released).
int JSON_checker_char(JSON_checker jc, int ch, JSON_decoder* current);
// Releases a checker that is still live.
void JSON_checker_done(JSON_checker jc);

JSON_decoder JSON_new_object(JSON_decoder parent);
JSON_decoder JSON_new_array(JSON_decoder parent);
void JSON_print(JSON_decoder node);
