// JSON reader. The checker walks a state-transition table (states x character
// classes); the actions build the tree as the characters go by. All scratch
// state lives in the checker of one call, so parses may run in parallel.
#include "bluetooth/u_json_decoder.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/l_log.h"

namespace {

// Columns of the transition table; bytes above 127 count as C_ETC, so UTF-8 passes only where
// C_ETC is accepted, which is inside strings.
enum classes {
    C_SPACE, C_WHITE, C_LCURB, C_RCURB, C_LSQRB, C_RSQRB, C_COLON, C_COMMA, C_QUOTE, C_BACKS, C_SLASH,
    C_PLUS, C_MINUS, C_POINT, C_ZERO, C_DIGIT, C_LOW_A, C_LOW_B, C_LOW_C, C_LOW_D, C_LOW_E, C_LOW_F,
    C_LOW_L, C_LOW_N, C_LOW_R, C_LOW_S, C_LOW_T, C_LOW_U, C_ABCDF, C_E, C_ETC, NR_CLASSES
};

// Rows of the table: GO before the outer container, OK after a complete value, OB after '{', KE
// expecting a key, CO expecting ':', VA or AR expecting a value, ST to U4 inside a string, MI to
// E3 inside a number, T/F/N within true, false and null.
enum states {
    GO, OK, OB, KE, CO, VA, AR, ST, ES, U1, U2, U3, U4, MI, ZE, IN, FR, FS, E1, E2, E3,
    T1, T2, T3, F1, F2, F3, F4, N1, N2, N3, NR_STATES
};

// Other negative entries are action codes run by Action, one per structural character.
constexpr int __ = -1; // refused

int CharClass(int c)
{
    // Control bytes other than tab, LF and CR are refused before the table is consulted.
    if (c < 32)
        return (c == '\t' || c == '\n' || c == '\r') ? C_WHITE : __;
    if (c > 127)
        return C_ETC;
    switch (c) {
    case ' ': return C_SPACE;
    case '{': return C_LCURB;
    case '}': return C_RCURB;
    case '[': return C_LSQRB;
    case ']': return C_RSQRB;
    case ':': return C_COLON;
    case ',': return C_COMMA;
    case '"': return C_QUOTE;
    case '\\': return C_BACKS;
    case '/': return C_SLASH;
    case '+': return C_PLUS;
    case '-': return C_MINUS;
    case '.': return C_POINT;
    case '0': return C_ZERO;
    case 'a': return C_LOW_A;
    case 'b': return C_LOW_B;
    case 'c': return C_LOW_C;
    case 'd': return C_LOW_D;
    case 'e': return C_LOW_E;
    case 'f': return C_LOW_F;
    case 'l': return C_LOW_L;
    case 'n': return C_LOW_N;
    case 'r': return C_LOW_R;
    case 's': return C_LOW_S;
    case 't': return C_LOW_T;
    case 'u': return C_LOW_U;
    case 'A': case 'B': case 'C': case 'D': case 'F': return C_ABCDF;
    case 'E': return C_E;
    default: return (c >= '1' && c <= '9') ? C_DIGIT : C_ETC;
    }
}

// Filled once by s_classInit's constructor during static initialisation; Step indexes it only for
// bytes below 128.
int ascii_class[128];
struct ClassInit {
    ClassInit()
    {
        for (int c = 0; c < 128; c++)
            ascii_class[c] = CharClass(c);
    }
} s_classInit;

struct Table {
    int t[NR_STATES][NR_CLASSES];
};

constexpr void Space(Table& x, int s)
{
    x.t[s][C_SPACE] = s;
    x.t[s][C_WHITE] = s;
}

// Shared by every state expecting a value: '{' and '[' go to their actions, the others start a
// string, number or literal.
constexpr void ValueStarts(Table& x, int s)
{
    Space(x, s);
    x.t[s][C_LCURB] = -6;
    x.t[s][C_LSQRB] = -5;
    x.t[s][C_QUOTE] = ST;
    x.t[s][C_MINUS] = MI;
    x.t[s][C_ZERO] = ZE;
    x.t[s][C_DIGIT] = IN;
    x.t[s][C_LOW_F] = F1;
    x.t[s][C_LOW_N] = N1;
    x.t[s][C_LOW_T] = T1;
}

// A number has no closing character, so it ends on whitespace (to OK) or directly on '}', ']' or
// ','; Step stores it on leaving a number state.
constexpr void NumberEnds(Table& x, int s)
{
    x.t[s][C_SPACE] = OK;
    x.t[s][C_WHITE] = OK;
    x.t[s][C_RCURB] = -8;
    x.t[s][C_RSQRB] = -7;
    x.t[s][C_COMMA] = -3;
}

constexpr Table MakeTable()
{
    Table x{};
    // Every pair not set below stays __, which is how anything unlisted is refused.
    for (auto& row : x.t)
        for (int& e : row)
            e = __;
    // Only '{' or '[' may open the text, so a bare scalar at the top level is refused.
    Space(x, GO);
    x.t[GO][C_LCURB] = -6;
    x.t[GO][C_LSQRB] = -5;
    Space(x, OK);
    x.t[OK][C_RCURB] = -8;
    x.t[OK][C_RSQRB] = -7;
    x.t[OK][C_COMMA] = -3;
    // OB takes '}' (empty object) or a key, but KE, reached after a comma, takes only a key, so a
    // trailing comma before '}' is refused.
    Space(x, OB);
    x.t[OB][C_RCURB] = -9;
    x.t[OB][C_QUOTE] = ST;
    Space(x, KE);
    x.t[KE][C_QUOTE] = ST;
    Space(x, CO);
    x.t[CO][C_COLON] = -2;
    ValueStarts(x, VA);
    ValueStarts(x, AR);
    x.t[AR][C_RSQRB] = -7;
    for (int c = 0; c < NR_CLASSES; c++)
        x.t[ST][c] = ST;
    // A raw tab, newline or CR inside a string is refused; it must arrive escaped.
    x.t[ST][C_WHITE] = __;
    x.t[ST][C_QUOTE] = -4;
    x.t[ST][C_BACKS] = ES;
    for (int c : {C_QUOTE, C_BACKS, C_SLASH, C_LOW_B, C_LOW_F, C_LOW_N, C_LOW_R, C_LOW_T})
        x.t[ES][c] = ST;
    x.t[ES][C_LOW_U] = U1;
    const int hex[] = {C_ZERO, C_DIGIT, C_LOW_A, C_LOW_B, C_LOW_C, C_LOW_D, C_LOW_E, C_LOW_F, C_ABCDF, C_E};
    for (int c : hex) {
        x.t[U1][c] = U2;
        x.t[U2][c] = U3;
        x.t[U3][c] = U4;
        x.t[U4][c] = ST;
    }
    x.t[MI][C_ZERO] = ZE;
    x.t[MI][C_DIGIT] = IN;
    // After '0' only a point, exponent or end may follow, so 01 is refused.
    NumberEnds(x, ZE);
    x.t[ZE][C_POINT] = FR;
    x.t[ZE][C_LOW_E] = E1;
    x.t[ZE][C_E] = E1;
    NumberEnds(x, IN);
    x.t[IN][C_POINT] = FR;
    x.t[IN][C_LOW_E] = E1;
    x.t[IN][C_E] = E1;
    x.t[IN][C_ZERO] = IN;
    x.t[IN][C_DIGIT] = IN;
    // A point must be followed by at least one digit, so 1. is refused; an exponent likewise needs
    // a digit after its optional sign.
    x.t[FR][C_ZERO] = FS;
    x.t[FR][C_DIGIT] = FS;
    NumberEnds(x, FS);
    x.t[FS][C_ZERO] = FS;
    x.t[FS][C_DIGIT] = FS;
    x.t[FS][C_LOW_E] = E1;
    x.t[FS][C_E] = E1;
    x.t[E1][C_PLUS] = E2;
    x.t[E1][C_MINUS] = E2;
    x.t[E1][C_ZERO] = E3;
    x.t[E1][C_DIGIT] = E3;
    x.t[E2][C_ZERO] = E3;
    x.t[E2][C_DIGIT] = E3;
    NumberEnds(x, E3);
    x.t[E3][C_ZERO] = E3;
    x.t[E3][C_DIGIT] = E3;
    // Literals are checked letter by letter; the last letter leads to OK, where Step stores the
    // value.
    x.t[T1][C_LOW_R] = T2;
    x.t[T2][C_LOW_U] = T3;
    x.t[T3][C_LOW_E] = OK;
    x.t[F1][C_LOW_A] = F2;
    x.t[F2][C_LOW_L] = F3;
    x.t[F3][C_LOW_S] = F4;
    x.t[F4][C_LOW_E] = OK;
    x.t[N1][C_LOW_U] = N2;
    x.t[N2][C_LOW_L] = N3;
    x.t[N3][C_LOW_L] = OK;
    return x;
}

// Built at compile time, so no code runs to fill it.
constexpr Table state_transition_table = MakeTable();

bool IsNumberState(int s)
{
    // Relies on ZE through E3 being consecutive in the states enum.
    return s == MI || (s >= ZE && s <= E3);
}

} // namespace

// Per-parse scratch: the text being gathered (decoded) and the node that the
// next value goes into.
struct JSON_scratch {
    // Decoded bytes of the current string, key or number; Append keeps one byte free for a
    // terminator.
    char buf[JSON_STRING_SIZE];
    int count;
    U32 codepoint;      // of the \u escape being read
    U32 highSurrogate;  // a \u escape waiting for its low half
    JSON_decoder target; // the member or element node for the next value
    bool failed;
};

namespace {

JSON_decoder NewNode(JSON_decoder parent, JSON_type_t type)
{
    // A parent already holding JSON_MAX_CHILDREN refuses the child, which fails the whole parse.
    if (parent && parent->iCount >= JSON_MAX_CHILDREN)
        return nullptr;
    auto* node = (JSON_decoder)malloc(sizeof(JSON_decoder_value_s));
    if (!node)
        return nullptr;
    // Slots past iCount are never read, so only the head is cleared.
    memset(node, 0, offsetof(JSON_decoder_value_s, value) + sizeof(node->value[0]));
    node->type = type;
    node->parent = parent;
    if (parent) {
        // Records the child's index among its parent's children.
        node->iDepth = parent->iCount;
        parent->value[parent->iCount++] = node;
    }
    return node;
}

bool Push(JSON_checker jc, int mode)
{
    // Slot 0 holds MODE_DONE, so at most depth - 1 containers can be open at once; deeper text
    // fails.
    if (jc->top + 1 >= jc->depth)
        return false;
    jc->stack[++jc->top] = mode;
    return true;
}

bool Pop(JSON_checker jc, int mode)
{
    // Refuses an empty stack or a mismatched mode, such as ']' closing an object.
    if (jc->top < 0 || jc->stack[jc->top] != mode)
        return false;
    jc->top--;
    return true;
}

int TopMode(JSON_checker jc)
{
    return jc->top >= 0 ? jc->stack[jc->top] : -1;
}

bool Append(JSON_scratch* s, char c)
{
    // Stops at JSON_STRING_SIZE - 1 bytes so a NUL can always go at buf[count].
    if (s->count >= JSON_STRING_SIZE - 1)
        return false;
    s->buf[s->count++] = c;
    return true;
}

bool AppendUtf8(JSON_scratch* s, U32 cp)
{
    char out[4];
    int n;
    // UTF-8 encoding: 0xE9 gives 0xC3 0xA9, and 0x1F600 gives four bytes starting 0xF0.
    if (cp < 0x80) {
        out[0] = (char)cp;
        n = 1;
    } else if (cp < 0x800) {
        out[0] = (char)(0xC0 | (cp >> 6));
        out[1] = (char)(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        out[0] = (char)(0xE0 | (cp >> 12));
        out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        out[0] = (char)(0xF0 | (cp >> 18));
        out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
        out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[3] = (char)(0x80 | (cp & 0x3F));
        n = 4;
    }
    for (int i = 0; i < n; i++)
        if (!Append(s, out[i]))
            return false;
    return true;
}

// A high surrogate not followed by its low half stands for U+FFFD.
bool FlushSurrogate(JSON_scratch* s)
{
    if (!s->highSurrogate)
        return true;
    s->highSurrogate = 0;
    return AppendUtf8(s, 0xFFFD);
}

bool EndEscapeU(JSON_scratch* s)
{
    U32 cp = s->codepoint;
    // Texts and keys end at their first NUL: a text holding one is refused
    // rather than read shorter than it was sent.
    if (cp == 0)
        return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF && s->highSurrogate) {
        cp = 0x10000 + ((s->highSurrogate - 0xD800) << 10) + (cp - 0xDC00);
        s->highSurrogate = 0;
        return AppendUtf8(s, cp);
    }
    // Anything else first writes a held high half out as U+FFFD; a new high half is then held
    // back, and a lone low half also becomes U+FFFD.
    if (!FlushSurrogate(s))
        return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        s->highSurrogate = cp;
        return true;
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF)
        cp = 0xFFFD;
    return AppendUtf8(s, cp);
}

int HexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Any byte not 0-9 or a-f is taken as A-F; the table lets only hex-digit classes reach the
    // states that call this.
    return c - 'A' + 10;
}

bool StoreBlock(JSON_decoder node, JSON_type_t type, const void* data, size_t size)
{
    void* block = nullptr;
    // A size of 0 (true, false, null) stores a null block, which JSON_decoder_done skips.
    if (size) {
        block = malloc(size);
        if (!block)
            return false;
        memcpy(block, data, size);
    }
    node->type = type;
    node->value[0] = block;
    node->iCount = 1;
    return true;
}

// Reads the gathered number text: an integer keeps its sign (two's complement
// in 64 bits) and is refused past the 64-bit range; a fraction or exponent
// makes a real.
bool StoreNumber(JSON_scratch* s)
{
    s->buf[s->count] = 0;
    // Reset here so the next value starts with an empty buffer.
    s->count = 0;
    JSON_decoder node = s->target;
    if (!node)
        return false;
    const char* text = s->buf;
    // A '.', 'e' or 'E' makes a real, read with strtod; the table has already checked the syntax.
    if (strpbrk(text, ".eE")) {
        double d = strtod(text, nullptr);
        return StoreBlock(node, JSON_TYPE_REAL, &d, sizeof d);
    }
    bool negative = text[0] == '-';
    errno = 0;
    unsigned long long magnitude = strtoull(negative ? text + 1 : text, nullptr, 10);
    // ERANGE means the magnitude does not fit 64 bits, as with 18446744073709551616; it is
    // refused, not clamped.
    if (errno == ERANGE)
        return false;
    // A negative value may reach 2^63, the lowest 64-bit integer, but no further.
    if (negative && magnitude > (1ULL << 63))
        return false;
    // The block holds the 64 bits and, behind them, the sign.
    U8 block[sizeof(U64) + 1];
    // Example: -5 stores 0xFFFFFFFFFFFFFFFB with sign byte 1; -0 stores 0 with sign byte 0.
    U64 v = negative ? (U64)0 - magnitude : magnitude;
    memcpy(block, &v, sizeof v);
    block[sizeof v] = negative && magnitude != 0;
    return StoreBlock(node, JSON_TYPE_INT, block, sizeof block);
}

// The next value goes into a new element of an array, or the member node.
bool BeginValue(JSON_checker jc)
{
    JSON_scratch* s = jc->scratch;
    s->count = 0;
    // An array element gets a fresh child node; an object member's node was made when its key
    // closed, so it only has to exist.
    if (TopMode(jc) == MODE_ARRAY) {
        s->target = NewNode(s->target, JSON_TYPE_NULL);
        return s->target != nullptr;
    }
    return s->target != nullptr;
}

bool IsValueStart(int next)
{
    return next == -6 || next == -5 || next == ST || next == MI || next == ZE || next == IN || next == F1 ||
           next == N1 || next == T1;
}

bool Action(JSON_checker jc, int action, int c)
{
    JSON_scratch* s = jc->scratch;
    switch (action) {
    case -6: { // {
        JSON_decoder node = s->target;
        // At the top level the target is the root from new_JSON_decoder and stays OBJECT;
        // otherwise the node made for this value is retyped.
        if (jc->state != GO) {
            node->type = JSON_TYPE_OBJECT;
        }
        if (!Push(jc, MODE_KEY))
            return false;
        s->target = node; // the object being filled
        jc->state = OB;
        return true;
    }
    case -5: { // [
        if (!Push(jc, MODE_ARRAY))
            return false;
        // At the top level this retypes the root itself to ARRAY.
        s->target->type = JSON_TYPE_ARRAY;
        jc->state = AR;
        return true;
    }
    case -4: { // closing quote
        if (!FlushSurrogate(s))
            return false;
        s->buf[s->count] = 0;
        int mode = TopMode(jc);
        // A closed key becomes a member node under the object and the target for the value after
        // ':'; a key of JSON_KEY_SIZE bytes or more is refused.
        if (mode == MODE_KEY) {
            if (s->count >= JSON_KEY_SIZE)
                return false;
            JSON_decoder member = NewNode(s->target, JSON_TYPE_NULL);
            if (!member)
                return false;
            memcpy(member->key, s->buf, (size_t)s->count + 1);
            s->target = member;
            s->count = 0;
            jc->state = CO;
            return true;
        }
        // A string value fills the member or element node, then the target returns to its
        // container.
        if (mode == MODE_OBJECT || mode == MODE_ARRAY) {
            JSON_decoder node = s->target;
            if (!StoreBlock(node, JSON_TYPE_STRING, s->buf, (size_t)s->count + 1))
                return false;
            s->count = 0;
            s->target = node->parent;
            jc->state = OK;
            return true;
        }
        return false;
    }
    case -2: // :
        // The KEY mode is swapped for OBJECT, marking that a value is now due.
        if (!Pop(jc, MODE_KEY) || !Push(jc, MODE_OBJECT))
            return false;
        jc->state = VA;
        return true;
    case -3: // ,
        // In an object a comma swaps OBJECT back to KEY; in an array it just expects the next
        // element.
        if (TopMode(jc) == MODE_OBJECT) {
            if (!Pop(jc, MODE_OBJECT) || !Push(jc, MODE_KEY))
                return false;
            jc->state = KE;
            return true;
        }
        if (TopMode(jc) == MODE_ARRAY) {
            jc->state = VA;
            return true;
        }
        return false;
    case -9: // } right after {
    case -8: // }
        // -9 closes an object that never got a key, so KEY is still on the stack; -8 closes one
        // whose last value is done.
        if (!Pop(jc, action == -9 ? MODE_KEY : MODE_OBJECT))
            return false;
        // s->target is the object itself; climb to its container
        if (TopMode(jc) != MODE_DONE)
            s->target = s->target->parent;
        jc->state = OK;
        return true;
    case -7: // ]
        if (!Pop(jc, MODE_ARRAY))
            return false;
        // Once the outermost container closes, the target stays on the root so *current keeps
        // pointing at it.
        if (TopMode(jc) != MODE_DONE)
            s->target = s->target->parent;
        jc->state = OK;
        return true;
    default:
        (void)c;
        return false;
    }
}

// Called once a scalar has been completed in `target`: the target returns to
// its container.
void ScalarDone(JSON_scratch* s)
{
    // Scalars only appear inside a container, so the parent is never null here.
    s->target = s->target->parent;
}

bool Step(JSON_checker jc, int ch)
{
    JSON_scratch* s = jc->scratch;
    if (ch < 0)
        return false;
    // Bytes above 127 skip the 128-entry table and count as C_ETC.
    int cls = ch > 127 ? C_ETC : ascii_class[ch];
    if (cls < 0)
        return false;
    int from = jc->state;
    int next = state_transition_table.t[from][cls];
    if (next == __)
        return false;
    // The value's node must exist before any character of it is handled, including '{' and '['.
    if ((from == VA || from == AR) && IsValueStart(next) && !BeginValue(jc))
        return false;
    // A number ends at the first character that is not part of it.
    if (IsNumberState(from) && !IsNumberState(next)) {
        // Runs before the action for the ending character. In "12]" the number is stored and the
        // target climbs before ']' closes the array.
        if (!StoreNumber(s))
            return false;
        ScalarDone(s);
    }
    if (next < 0)
        return Action(jc, next, ch);
    switch (next) {
    case ST:
        // The escape letters b, f, n, r and t become their control bytes; the quote, backslash and
        // slash stand for themselves.
        if (from == ES) {
            char out = (char)ch;
            switch (ch) {
            case 'b': out = '\b'; break;
            case 'f': out = '\f'; break;
            case 'n': out = '\n'; break;
            case 'r': out = '\r'; break;
            case 't': out = '\t'; break;
            default: break;
            }
            if (!FlushSurrogate(s) || !Append(s, out))
                return false;
        } else if (from == U4) {
            s->codepoint = (s->codepoint << 4) | (U32)HexValue(ch);
            // The fourth hex digit completes the code point, which is then written as UTF-8.
            if (!EndEscapeU(s))
                return false;
        } else if (from == ST) {
            if (!FlushSurrogate(s) || !Append(s, (char)ch))
                return false;
        } else {
            // Entering a string from outside: the buffer and any held surrogate start empty.
            s->count = 0; // the opening quote
            s->highSurrogate = 0;
        }
        break;
    case U1:
        s->codepoint = 0;
        break;
    case U2:
    case U3:
    case U4:
        s->codepoint = (s->codepoint << 4) | (U32)HexValue(ch);
        break;
    case MI: case ZE: case IN: case FR: case FS: case E1: case E2: case E3:
        if (!Append(s, (char)ch))
            return false;
        break;
    case OK:
        // Only reaching OK from a literal's last letter stores anything here; numbers and closing
        // brackets were handled earlier.
        if (from == T3 || from == F4 || from == N3) {
            JSON_type_t t = from == T3 ? JSON_TYPE_BOOLEAN_TRUE : from == F4 ? JSON_TYPE_BOOLEAN_FALSE : JSON_TYPE_NULL;
            StoreBlock(s->target, t, nullptr, 0);
            ScalarDone(s);
        }
        break;
    default:
        break;
    }
    jc->state = next;
    return true;
}

void ReleaseChecker(JSON_checker jc)
{
    jc->valid = 0;
    free(jc->stack);
    free(jc->scratch);
    free(jc);
}

} // namespace

JSON_checker new_JSON_checker(int depth)
{
    // depth counts stack slots, including the one MODE_DONE takes.
    if (depth < 1)
        return nullptr;
    auto* jc = (JSON_checker)calloc(1, sizeof(JSON_checker_struct));
    if (!jc)
        return nullptr;
    jc->stack = (int*)calloc((size_t)depth, sizeof(int));
    jc->scratch = (JSON_scratch*)calloc(1, sizeof(JSON_scratch));
    if (!jc->stack || !jc->scratch) {
        free(jc->stack);
        free(jc->scratch);
        free(jc);
        return nullptr;
    }
    jc->valid = JSON_CHECKER_VALID;
    jc->state = GO;
    jc->depth = depth;
    jc->top = -1;
    // MODE_DONE at the bottom means top == 0 later shows every container has closed.
    Push(jc, MODE_DONE);
    return jc;
}

int JSON_checker_char(JSON_checker jc, int ch, JSON_decoder* current)
{
    if (!jc)
        return 0;
    if (jc->valid != JSON_CHECKER_VALID) {
        ReleaseChecker(jc);
        return 0;
    }
    // Only the first character picks up the caller's node; after that the checker follows its own
    // target.
    if (jc->state == GO)
        jc->scratch->target = *current;
    // On any refusal the checker is freed, so after a 0 return it must not be passed in again.
    if (!Step(jc, ch)) {
        ReleaseChecker(jc);
        return 0;
    }
    // current follows the node being filled, so the caller sees where parsing has got to.
    if (jc->scratch->target)
        *current = jc->scratch->target;
    return 1;
}

void JSON_checker_done(JSON_checker jc)
{
    if (jc && jc->valid == JSON_CHECKER_VALID)
        ReleaseChecker(jc);
}

JSON_decoder new_JSON_decoder(const char* text)
{
    if (!text) {
        log_me("spira [%d] %s json_in == NULL", __LINE__, "new_JSON_decoder");
        return nullptr;
    }
    JSON_decoder root = NewNode(nullptr, JSON_TYPE_OBJECT);
    if (!root) {
        log_me("spira [%d] %s  jo = NULL", __LINE__, "new_JSON_decoder");
        return nullptr;
    }
    JSON_checker jc = new_JSON_checker(JSON_STACK_DEPTH);
    if (!jc) {
        JSON_decoder_done(root);
        return nullptr;
    }
    JSON_decoder current = root;
    // Reads up to the first NUL, each byte as unsigned, so UTF-8 bytes stay above 127.
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        if (!JSON_checker_char(jc, *p, &current)) {
            log_me("spira [%d] %s ERROR", __LINE__, "new_JSON_decoder");
            // The checker was already freed by JSON_checker_char on failure, so only the tree is
            // freed here.
            JSON_decoder_done(root);
            return nullptr;
        }
    }
    // Only a closed outer object or array is a text.
    bool complete = jc->state == OK && jc->top == 0;
    ReleaseChecker(jc);
    if (!complete) {
        log_me("spira [%d] %s ERROR", __LINE__, "new_JSON_decoder");
        JSON_decoder_done(root);
        return nullptr;
    }
    return root;
}

void JSON_decoder_done(JSON_decoder node)
{
    if (!node)
        return;
    // A container's slots hold child nodes and a scalar's slot 0 its value block; null slots, as
    // for true, false and null, are skipped.
    for (int i = 0; i < node->iCount && i < JSON_MAX_CHILDREN; i++) {
        if (!node->value[i])
            continue;
        switch (node->type) {
        case JSON_TYPE_OBJECT:
        case JSON_TYPE_ARRAY:
            JSON_decoder_done((JSON_decoder)node->value[i]);
            break;
        case JSON_TYPE_STRING:
        case JSON_TYPE_INT:
        case JSON_TYPE_INT64:
        case JSON_TYPE_REAL:
        case JSON_TYPE_OBJECT_END:
            free(node->value[i]);
            break;
        default:
            break;
        }
    }
    free(node);
}

JSON_type_t JSON_util_get_type(JSON_decoder node)
{
    return node->type;
}

int JSON_util_get_child_count(JSON_decoder node)
{
    return node->iCount;
}

char* JSON_util_get_key(JSON_decoder node)
{
    return node->key;
}

JSON_decoder JSON_util_get_child(JSON_decoder node, int i)
{
    return (JSON_decoder)node->value[i];
}

char* JSON_util_get_string(JSON_decoder node)
{
    return (char*)node->value[0];
}

int JSON_util_get_int(JSON_decoder node)
{
    // Keeps only the low 32 bits: 4294967297 reads as 1, and -5 as -5.
    return (int)(U32)JSON_util_get_int64(node);
}

U64 JSON_util_get_int64(JSON_decoder node)
{
    U64 v;
    // Needs a node whose block holds at least 8 bytes, as INT nodes from StoreNumber do.
    memcpy(&v, node->value[0], sizeof v);
    return v;
}

BOOLEAN JSON_util_is_negative(JSON_decoder node)
{
    // Reads the sign byte behind the 64 bits; only INT nodes from StoreNumber carry it.
    return ((const U8*)node->value[0])[sizeof(U64)];
}

double JSON_util_get_real(JSON_decoder node)
{
    double d;
    memcpy(&d, node->value[0], sizeof d);
    return d;
}

namespace {

const char* TypeName(JSON_type_t t)
{
    // The order must match JSON_type_t, since the type indexes the array directly.
    static const char* const names[] = {"STRING",    "INT",       "INT64",         "REAL",          "OBJECT", "OBJECT_END",
                                        "ARRAY",     "ARRAY_END", "BOOLEAN_TRUE", "BOOLEAN_FALSE", "NULL",   "UNKNOWN"};
    return (t >= 0 && t <= JSON_TYPE_UNKNOWN) ? names[t] : "UNKNOWN";
}

void Tabs(int level)
{
    for (int i = 0; i < level; i++)
        log_me("\t");
}

} // namespace

void JSON_util_print(JSON_decoder node, int level)
{
    // Only containers print. Scalar children are logged one line each, and nested containers
    // recurse with one more tab.
    if (!node || (node->type != JSON_TYPE_OBJECT && node->type != JSON_TYPE_ARRAY))
        return;
    Tabs(level);
    // Node addresses are logged, narrowed to int, to tell nodes apart.
    log_me("Obj=%d   type=%s, key=%s children=%d\n", (int)(intptr_t)node, TypeName(node->type), node->key, node->iCount);
    bool inArray = node->type == JSON_TYPE_ARRAY;
    for (int j = 0; j < node->iCount; j++) {
        auto* child = (JSON_decoder)node->value[j];
        if (!child)
            continue;
        const int obj = (int)(intptr_t)child;
        const int block = (int)(intptr_t)child->value[0];
        switch (child->type) {
        case JSON_TYPE_STRING:
            Tabs(level);
            if (inArray)
                log_me("child %d ==> obj=%d   type=%s, key=%s value=%s\n", j, obj, "STRING", child->key,
                       JSON_util_get_string(child));
            else
                log_me("child %d ==> obj=%d   type=%s, key=%s, valueobj=%d  value=%s\n", j, obj, "STRING", child->key,
                       block, JSON_util_get_string(child));
            break;
        case JSON_TYPE_INT:
            Tabs(level);
            if (inArray)
                log_me("child %d ==> obj=%d   type=%s, key=%s value=%d\n", j, obj, "INT", child->key,
                       JSON_util_get_int(child));
            else
                log_me("child %d ==> obj=%d   type=%s, key=%s,  valueobj=%d value=%d\n", j, obj, "INT", child->key,
                       block, JSON_util_get_int(child));
            break;
        case JSON_TYPE_REAL:
            Tabs(level);
            if (inArray)
                log_me("child %d ==> obj=%d   type=%s, key=%s value=%f\n", j, obj, "REAL", child->key,
                       JSON_util_get_real(child));
            else
                log_me("child %d ==> obj=%d   type=%s, key=%s,  valueobj=%d value=%f\n", j, obj, "REAL", child->key,
                       block, JSON_util_get_real(child));
            break;
        case JSON_TYPE_OBJECT:
        case JSON_TYPE_ARRAY:
            Tabs(level);
            log_me("child %d ==> obj=%d   type=%s, key=%s\n", j, obj, TypeName(child->type), child->key);
            JSON_util_print(child, level + 1);
            break;
        default:
            break;
        }
    }
}

JSON_decoder JSON_new_object(JSON_decoder parent)
{
    // A null parent gives a new root; the result is null when the parent is full or memory runs
    // out.
    return NewNode(parent, JSON_TYPE_OBJECT);
}

JSON_decoder JSON_new_array(JSON_decoder parent)
{
    return NewNode(parent, JSON_TYPE_ARRAY);
}

void JSON_print(JSON_decoder node)
{
    if (!node || (node->type != JSON_TYPE_OBJECT && node->type != JSON_TYPE_ARRAY))
        return;
    for (int i = 0; i < node->iCount; i++)
        JSON_print((JSON_decoder)node->value[i]);
}
