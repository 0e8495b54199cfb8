// Object descriptions built by hand, line by line, as the object-text loader would
// leave them; and the Latin-1 texts of the library turned into UTF-8 for comparing.
#pragma once
#include "chartengine/xp_types.h"

#include <initializer_list>
#include <string>

namespace xpfix {

// Attribute codes of the lights and navaids.
constexpr UINT16 kBcnshp = 1, kBoyshp = 2, kCatcam = 11, kCatfog = 26, kColour = 72, kLitchr = 101, kObjnam = 109,
                 kSigper = 128, kTopshp = 135, kValnmr = 142;
// Object codes.
constexpr UINT16 kCardinalBuoy = 11, kLateralBeacon = 7, kLateralBuoy = 14, kDaymark = 40, kFogSignal = 56,
                 kLight = 71, kTopmark = 143;

struct Descr {
    XP_OBJ_DESCR d = {};

    Descr& Line(UCHAR kind, UINT16 code, UCHAR type)
    {
        SINT n = d.iMaxLines++;
        d.ucObjType[n] = kind;
        d.uiObjCode[n] = code;
        d.unObjValue[n] = {};
        d.unObjValue[n].ucAttributeType = type;
        return *this;
    }
    XP_ATTRIB_VALUE& Last() { return d.unObjValue[d.iMaxLines - 1].unAttributeValue; }

    Descr& Object(UINT16 code) { return Line(XP_LINE_OBJECT, code, 0); }
    Descr& Enum(UINT16 attr, UCHAR v)
    {
        Line(XP_LINE_VALUE, attr, XP_ATTR_ENUM).Last().ucEnum = v;
        return *this;
    }
    Descr& List(UINT16 attr, std::initializer_list<UCHAR> values)
    {
        XP_ATTRIB_VALUE& v = Line(XP_LINE_VALUE, attr, XP_ATTR_LIST).Last();
        for (UCHAR x : values)
            v.sList.ucAttributeListValue[v.sList.iNoInList++] = x;
        return *this;
    }
    // unit: the attribute's unit of measure, kept in the high nibble of the kind.
    Descr& Float(UINT16 attr, double f, UCHAR unit = 0)
    {
        Line((UCHAR)(XP_LINE_VALUE | (unit << 4)), attr, XP_ATTR_FLOAT).Last().fFloat = f;
        return *this;
    }
    Descr& TextId(UINT16 attr, UINT32 id)
    {
        Line(XP_LINE_VALUE, attr, XP_ATTR_TEXT_ID).Last().ulUnsignedInteger = id;
        return *this;
    }
    // A light with the colours, character, period and range given (0 leaves one out).
    Descr& Light(std::initializer_list<UCHAR> colours, UCHAR litchr, double period = 0, double range = 0)
    {
        Object(kLight);
        if (colours.size() > 0)
            List(kColour, colours);
        if (litchr != 0)
            Enum(kLitchr, litchr);
        if (period != 0)
            Float(kSigper, period, 10);
        if (range != 0)
            Float(kValnmr, range, 7);
        return *this;
    }
};

inline std::string Utf8(const char* latin1)
{
    std::string s;
    for (const unsigned char* p = (const unsigned char*)latin1; *p != 0; ++p) {
        if (*p < 0x80) {
            s += (char)*p;
        } else {
            s += (char)(0xC0 | (*p >> 6));
            s += (char)(0x80 | (*p & 0x3F));
        }
    }
    return s;
}

} // namespace xpfix
