// JSON writer. Texts are escaped, so a peer's name cannot break the object.
#include "bluetooth/u_json_encoder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Written into valid on creation and cleared by JSON_encoder_done; JSON_encode and
// JSON_encoder_done do nothing for a writer that does not carry it.
constexpr unsigned kValid = 0xBABAB00E;

// When top + 1 would reach depth the push is dropped, so the stack stays within its
// JSON_STACK_DEPTH slots and the level keeps the enclosing mode.
void Push(JSON_encoder je, int mode)
{
    if (je->top + 1 < je->depth)
        je->stack[++je->top] = mode;
}

// Three spaces per nesting level and none for a negative level; level 2 gives a line feed and six
// spaces.
void AppendIndent(std::string& out, int level)
{
    out += '\n';
    out.append((size_t)(level > 0 ? level : 0) * 3, ' ');
}

void AppendQuoted(std::string& out, const char* text)
{
    out += '"';
    // A null text is written as "". Bytes are read unsigned, so UTF-8 bytes 0x80 and up pass
    // through instead of comparing below 0x20 and being escaped.
    for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; p++) {
        switch (*p) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (*p < 0x20) {
                char esc[8];
                snprintf(esc, sizeof esc, "\\u%04x", *p);
                out += esc;
            } else {
                out += (char)*p;
            }
        }
    }
    out += '"';
}

} // namespace

JSON_encoder new_JSON_encoder(FILE* stream, JSON_type_t kind)
{
    auto* je = (JSON_encoder)calloc(1, sizeof(JSON_encoder_struct));
    if (!je)
        return nullptr;
    je->valid = kValid;
    je->state = STATE_GO;
    je->depth = JSON_STACK_DEPTH;
    je->top = 0;
    // MODE_DONE sits under the outer container; end marks pop only while top > 0, so it stays.
    je->stack[0] = MODE_DONE;
    Push(je, kind == JSON_TYPE_OBJECT ? MODE_OBJECT : MODE_ARRAY);
    fputs(kind == JSON_TYPE_OBJECT ? "{" : "[", stream);
    return je;
}

void JSON_LineReturn(JSON_encoder je, char* text)
{
    std::string s;
    AppendIndent(s, je->top);
    strcat(text, s.c_str());
}

int JSON_encode(JSON_encoder je, int type, const char* name, void* value, FILE* stream)
{
    if (!je || je->valid != kValid)
        return 0;
    std::string piece;
    // A value or closed container before this item needs a comma. STATE_GO, right after an opening
    // bracket, needs none. Any other state refuses the call.
    if (je->state == STATE_KEY || je->state == STATE_OBJECT_END || je->state == STATE_ARRAY_END)
        piece = ",";
    else if (je->state != STATE_GO)
        return 0;
    AppendIndent(piece, je->top);
    const int mode = je->stack[je->top];
    std::string item;
    // Array elements are written bare; object members get a quoted name and " : ".
    if (mode != MODE_ARRAY && type != JSON_TYPE_OBJECT_END && type != JSON_TYPE_ARRAY_END) {
        AppendQuoted(item, name);
        item += " : ";
    }
    char number[64];
    switch (type) {
    case JSON_TYPE_STRING:
        AppendQuoted(item, (const char*)value);
        je->state = STATE_KEY;
        break;
    case JSON_TYPE_INT:
        snprintf(number, sizeof number, "%d", *(const int*)value);
        item += number;
        je->state = STATE_KEY;
        break;
    case JSON_TYPE_INT64:
        // Printed unsigned, so a value stored from a negative number appears as a large positive
        // one.
        snprintf(number, sizeof number, "%llu", (unsigned long long)*(const U64*)value);
        item += number;
        je->state = STATE_KEY;
        break;
    case JSON_TYPE_REAL:
        // JSON has no infinity or NaN: such a member is not written, and the
        // caller is told.
        if (!std::isfinite(*(const float*)value))
            return -1;
        // Four decimals: 2.5f is written as 2.5000.
        snprintf(number, sizeof number, "%.4f", (double)*(const float*)value);
        item += number;
        je->state = STATE_KEY;
        break;
    case JSON_TYPE_OBJECT:
    case JSON_TYPE_ARRAY:
        item += type == JSON_TYPE_OBJECT ? "{" : "[";
        // The new level starts in STATE_GO so its first child gets no leading comma.
        Push(je, type == JSON_TYPE_OBJECT ? MODE_OBJECT : MODE_ARRAY);
        je->state = STATE_GO;
        break;
    case JSON_TYPE_BOOLEAN_TRUE: item += "true"; je->state = STATE_KEY; break;
    case JSON_TYPE_BOOLEAN_FALSE: item += "false"; je->state = STATE_KEY; break;
    case JSON_TYPE_NULL: item += "null"; je->state = STATE_KEY; break;
    case JSON_TYPE_OBJECT_END:
    case JSON_TYPE_ARRAY_END: {
        const int closes = type == JSON_TYPE_OBJECT_END ? MODE_OBJECT : MODE_ARRAY;
        // Pops only when the mark matches the open container; the bracket is written either way.
        if (mode == closes && je->top > 0)
            je->top--;
        // Drops the comma: a closing bracket goes on its own line at the parent's indent, so
        // closing a level-2 object indents it as level 1.
        piece.clear();
        AppendIndent(piece, je->top);
        piece += type == JSON_TYPE_OBJECT_END ? "}" : "]";
        je->state = type == JSON_TYPE_OBJECT_END ? STATE_OBJECT_END : STATE_ARRAY_END;
        fputs(piece.c_str(), stream);
        return 0;
    }
    // An unknown type writes only the separator and indent and leaves the state unchanged.
    default:
        fputs(piece.c_str(), stream);
        return 0;
    }
    piece += item;
    fputs(piece.c_str(), stream);
    return 0;
}

int JSON_encoder_done(JSON_encoder je, FILE* stream, JSON_type_t kind)
{
    if (!je || je->valid != kValid)
        return 0;
    // Three bytes: line feed, the bracket chosen by kind, line feed; kind is not checked against
    // the stack.
    fwrite(kind == JSON_TYPE_OBJECT ? "\n}\n" : "\n]\n", 1, 3, stream);
    je->valid = 0;
    free(je);
    return 0;
}
