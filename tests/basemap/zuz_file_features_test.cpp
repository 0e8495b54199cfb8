// Dictionary, features and typed values of a written file set.
#include <gtest/gtest.h>

#include <cmath>

#include "basemap/zuz_dictionary.h"
#include "basemap/zuz_feature_definition.h"
#include "basemap/zuz_feature_table.h"
#include "zuz_data_support.h"

using namespace Quillon;
using namespace zuzdata;

namespace {

// Formats v into a 64-byte buffer, so the float and double checks compare the exact digits
// printed.
std::string Text(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A failed fetch is only a non-fatal expectation with the status text. The zero-initialised
// feature is returned and the test goes on.
ZuzFeature Feature(ZuzFile& file, UInt32 id)
{
    ZuzFeature f = {};
    ZuzStatus st = file.GetFeature(id, &f);
    EXPECT_TRUE(st.ok()) << st.what();
    return f;
}

TEST(ZuzFileFeatures, DictionaryFeaturesAndDefinitionsOfTheWrittenSet)
{
    Opened o;
    // Each test opens a set through Opened and stops at once, printing the status text, if it is
    // not ok.
    ASSERT_TRUE(o.status.ok()) << o.status.what();
    ZuzFile& file = *o.file;
    ASSERT_TRUE(file.currentDictionaryPtr);
    EXPECT_EQ(file.currentDictionaryPtr->GetLanguage(), 1);
    std::string s;
    // Dictionary string 0 is the build text, and BuildNumberText gives the same.
    ASSERT_TRUE(file.GetDictionaryString(0, &s).ok());
    EXPECT_EQ(s, "BUILD-123");
    EXPECT_STREQ(file.BuildNumberText(), "BUILD-123");
    // Count() is one past the last index, so it is refused.
    EXPECT_FALSE(file.GetDictionaryString(static_cast<UInt32>(file.currentDictionaryPtr->Count()), &s).ok());

    // One definition and one feature table record per feature id in this set.
    ASSERT_EQ(file.featureDefinitions.size(), static_cast<size_t>(FEATURE_COUNT));
    ASSERT_TRUE(file.featureTablePtr);
    EXPECT_EQ(file.featureTablePtr->Count(), static_cast<UInt32>(FEATURE_COUNT));
    ZuzFeature buoy = Feature(file, BUOY);
    // The name takes two hops: the feature leads to its definition, whose NameIndex is looked up
    // in the dictionary.
    const ZuzFeatureDefinition* def = file.FeatureDefinitionOf(buoy);
    ASSERT_NE(def, nullptr);
    ASSERT_TRUE(file.GetDictionaryString(def->NameIndex, &s).ok());
    EXPECT_EQ(s, "Buoy");
    EXPECT_EQ(def->LabelAttributeIndex, B_LABEL);
    EXPECT_EQ(file.FeatureDefinitionOf(Feature(file, CONTOUR))->FeatureType, ZuzFeatureTypes_DepthContour);
    EXPECT_EQ(file.FeatureDefinitionOf(Feature(file, SOUNDING))->FeatureType, ZuzFeatureTypes_DepthSounding);
    // FEATURE_COUNT is one past the last id.
    EXPECT_FALSE(file.GetFeature(FEATURE_COUNT, &buoy).ok());
}

TEST(ZuzFileFeatures, TypedValuesOfEveryKind)
{
    Opened o;
    ASSERT_TRUE(o.status.ok()) << o.status.what();
    ZuzFile& file = *o.file;
    ZuzFeature buoy = Feature(file, BUOY);
    std::string s;
    ASSERT_TRUE(file.GetFeatureValueAsString(buoy, B_NAME, &s).ok());
    EXPECT_EQ(s, "Buoy 7");
    ASSERT_TRUE(file.GetFeatureValueAsString(buoy, B_DESCRIPTION, &s).ok());
    EXPECT_EQ(s, "Red can buoy");
    ASSERT_TRUE(file.GetFeatureValueAsString(buoy, B_NOTE, &s).ok());
    // A note of three spaces comes back untrimmed.
    EXPECT_EQ(s, "   ");
    Int32 i32 = 0, index = -1;
    // A label is stored as a dictionary index, so it is read in two steps: the index, then its
    // string.
    ASSERT_TRUE(file.GetFeatureValueDictionaryIndex(buoy, B_LABEL, &index).ok());
    ASSERT_TRUE(file.GetDictionaryString(static_cast<UInt32>(index), &s).ok());
    EXPECT_EQ(s, "B7");
    ASSERT_TRUE(file.GetFeatureValueAsInt32(buoy, B_COUNT, &i32).ok());
    EXPECT_EQ(i32, -42);
    Int64 i64 = 0;
    ASSERT_TRUE(file.GetFeatureValueAsInt64(buoy, B_SERIAL, &i64).ok());
    // 2^40 + 5 does not fit in 32 bits, so all 8 bytes must be read.
    EXPECT_EQ(i64, (Int64(1) << 40) + 5);

    // Floats and doubles come back bit for bit; the texts are those the
    // query writes (9 and 17 significant digits).
    float f = 0;
    ASSERT_TRUE(file.GetFeatureValueAsFloat(buoy, B_RATIO, &f).ok());
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(Text("%.9g", f), "0.100000001");
    ASSERT_TRUE(file.GetFeatureValueAsFloat(buoy, B_HEIGHT, &f).ok());
    EXPECT_EQ(Text("%.9g", f), "12.5");
    double d = 0;
    ASSERT_TRUE(file.GetFeatureValueAsDouble(buoy, B_PRECISE, &d).ok());
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(Text("%.17g", d), "0.10000000000000001");

    const ZuzFeatureDefinition* contourDef = file.FeatureDefinitionOf(Feature(file, CONTOUR));
    // Depth is found through the definition's DepthAttributeIndex, not a fixed attribute number:
    // 10 for the contour, 3.5 for the sounding.
    ASSERT_TRUE(file.GetFeatureValueAsFloat(Feature(file, CONTOUR), contourDef->DepthAttributeIndex, &f).ok());
    EXPECT_EQ(f, 10.0f);
    const ZuzFeatureDefinition* soundingDef = file.FeatureDefinitionOf(Feature(file, SOUNDING));
    ASSERT_TRUE(file.GetFeatureValueAsFloat(Feature(file, SOUNDING), soundingDef->DepthAttributeIndex, &f).ok());
    EXPECT_EQ(Text("%.9g", f), "3.5");
}

TEST(ZuzFileFeatures, WrongTypesAndIndicesGiveTheirTexts)
{
    Opened o;
    ASSERT_TRUE(o.status.ok()) << o.status.what();
    ZuzFile& file = *o.file;
    ZuzFeature buoy = Feature(file, BUOY);
    Int32 i32;
    Int64 i64;
    float f;
    double d;
    // Each typed getter refuses an attribute of another type with its own text. The
    // dictionary-index getter speaks of strings.
    EXPECT_STREQ(file.GetFeatureValueAsFloat(buoy, B_COUNT, &f).what(), "attempt to fetch non-float as float");
    EXPECT_STREQ(file.GetFeatureValueAsInt32(buoy, B_RATIO, &i32).what(), "attempt to fetch non-Int32 as Int32");
    EXPECT_STREQ(file.GetFeatureValueAsInt64(buoy, B_COUNT, &i64).what(), "attempt to fetch non-Int64 as Int64");
    EXPECT_STREQ(file.GetFeatureValueAsDouble(buoy, B_RATIO, &d).what(), "attempt to fetch non-double as double");
    EXPECT_STREQ(file.GetFeatureValueDictionaryIndex(buoy, B_COUNT, &i32).what(),
                 "attempt to fetch non-string as string");
    // -1 and 99 fall outside the buoy's attribute list.
    EXPECT_FALSE(file.GetFeatureValueAsInt32(buoy, -1, &i32).ok());
    EXPECT_FALSE(file.GetFeatureValueAsInt32(buoy, 99, &i32).ok());
}

TEST(ZuzFileFeatures, OverridesFromTheirAttributesOrMinusOne)
{
    Opened o;
    ASSERT_TRUE(o.status.ok()) << o.status.what();
    ZuzFile& file = *o.file;
    ZuzFeature marked = Feature(file, OVERRIDE);
    EXPECT_EQ(file.findOverridePointDefinition(marked), 3);
    EXPECT_EQ(file.findOverrideLineDefinition(marked), 3);
    EXPECT_EQ(file.findOverrideAreaDefinition(marked), 2);
    EXPECT_EQ(file.findOverrideTextDefinition(marked), 5);
    const ZuzFeatureDefinition* def = file.FeatureDefinitionOf(marked);
    EXPECT_EQ(def->DepthAttributeIndex, 6); // the second depth attribute
    Int32 colour = 0;
    ASSERT_TRUE(file.GetFeatureValueAsInt32(marked, def->ColorAttributeIndex, &colour).ok());
    EXPECT_EQ(colour, 0x00FF00);

    // No override attribute: -1 without touching the file.
    ZuzFeature land = Feature(file, LAND);
    // With featureValuesSize 0, no feature value is readable from here on.
    file.featureValuesSize = 0;
    EXPECT_EQ(file.findOverrideTextDefinition(land), -1);
    EXPECT_EQ(file.findOverridePointDefinition(land), -1);
    EXPECT_EQ(file.findOverrideTextDefinition(marked), -1); // its value can no longer be read
}

TEST(ZuzFileFeatures, DumpFeatureWritesNamesAndStringValues)
{
    Opened o;
    ASSERT_TRUE(o.status.ok()) << o.status.what();
    ZuzFeature road = Feature(*o.file, ROAD);
    ::testing::internal::CaptureStdout();
    o.file->dumpFeature(road);
    o.file->dumpFeature(Feature(*o.file, SOUNDING));
    std::string out = ::testing::internal::GetCapturedStdout();
    // For each feature: an "attribute Offset" line with its AttributeOffset, then each attribute
    // by index and name, with its value for a string and "not a string" otherwise.
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "attribute Offset = %u\nattribute 0 name = Label value = Main Road\n"
                  "attribute Offset = %u\nattribute 0 name = Depth not a string\n",
                  road.AttributeOffset, Feature(*o.file, SOUNDING).AttributeOffset);
    EXPECT_EQ(out, expected);
}

TEST(ZuzFileFeatures, DictionaryOfTheAskedLanguage)
{
    // The second dictionary holds the same strings upper-cased.
    Opened o("--dictionary-language 1 --extra-dictionary 2");
    ASSERT_TRUE(o.status.ok()) << o.status.what();
    ZuzFile& file = *o.file;
    UInt32 name = file.FeatureDefinitionOf(Feature(file, BUOY))->NameIndex;
    struct Case {
        UInt16 language;
        const char* name; // NULL: no dictionary
    } cases[] = {{2, "BUOY"}, {0xFFFF, "Buoy"}, {1, "Buoy"}, {3, nullptr}};
    for (const Case& c : cases) {
        ZuzStatus st = file.OpenDictionary(c.language);
        ASSERT_TRUE(st.ok()) << st.what();
        std::string s;
        st = file.GetDictionaryString(name, &s);
        EXPECT_EQ(st.ok(), c.name != nullptr) << c.language;
        if (c.name) {
            EXPECT_EQ(s, c.name) << c.language;
        }
    }
}

TEST(ZuzFileFeatures, DamagedDictionaryAndFeaturesAreRefusedOneByOne)
{
    // What each damaged set breaks. OPEN_FAILS sets are refused at Open. The others open, then
    // fail only the named query while the rest stays readable.
    enum Expect { OPEN_FAILS, NAME_FAILS, LAST_ID_FAILS, NO_DEFINITION, COUNT_FAILS, DOUBLE_FAILS, BUOY_VALUES_FAIL,
                  NO_VALUES, PARSED };
    struct Case {
        const char* flag;
        Expect expect;
    } cases[] = {
        {"--dictionary-index-past-count", NAME_FAILS},
        {"--dictionary-end-before-start", NAME_FAILS},
        {"--dictionary-count-huge", OPEN_FAILS},
        {"--no-dictionary", OPEN_FAILS},
        {"--no-feature-definitions", OPEN_FAILS},
        {"--short-feature-table", LAST_ID_FAILS},
        {"--vector-source-past-definitions", NO_DEFINITION},
        {"--value-size-zero", COUNT_FAILS},
        {"--value-size-large", DOUBLE_FAILS},
        {"--value-record-past-block", BUOY_VALUES_FAIL},
        {"--no-feature-values", NO_VALUES},
        {"--definitions-past-block", PARSED},
        {"--attributes-size-odd", PARSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        Opened o(c.flag);
        // A refused set has nothing more to check.
        if (c.expect == OPEN_FAILS) {
            EXPECT_FALSE(o.status.ok());
            continue;
        }
        ASSERT_TRUE(o.status.ok()) << o.status.what();
        ZuzFile& file = *o.file;
        // The buoy and contour must still be fetched in every opened case, the short feature table
        // included.
        ZuzFeature buoy = Feature(file, BUOY);
        std::string s;
        Int32 i32;
        double d;
        float f;
        ZuzFeature contour = Feature(file, CONTOUR);
        const ZuzFeatureDefinition* contourDef = file.FeatureDefinitionOf(contour);
        ASSERT_NE(contourDef, nullptr);
        // Read before the switch so that the check after it covers every case: contour depth stays
        // readable unless the set has no feature values.
        bool contourDepth = file.GetFeatureValueAsFloat(contour, contourDef->DepthAttributeIndex, &f).ok();
        switch (c.expect) {
        case NAME_FAILS:
            // The name's dictionary index is still read, but its string lookup fails, while the
            // label's entry stays good.
            EXPECT_TRUE(file.GetFeatureValueDictionaryIndex(buoy, B_NAME, &i32).ok());
            EXPECT_FALSE(file.GetFeatureValueAsString(buoy, B_NAME, &s).ok());
            EXPECT_TRUE(file.GetFeatureValueAsString(buoy, B_LABEL, &s).ok());
            break;
        case LAST_ID_FAILS:
            // The short table no longer holds the OVERRIDE id.
            EXPECT_STREQ(file.GetFeature(OVERRIDE, &buoy).what(), "feature id 7 beyond the feature table");
            break;
        case NO_DEFINITION:
            // With no definition, a string value is refused and the point override gives -1.
            EXPECT_EQ(file.FeatureDefinitionOf(buoy), nullptr);
            EXPECT_FALSE(file.GetFeatureValueAsString(buoy, B_NAME, &s).ok());
            EXPECT_EQ(file.findOverridePointDefinition(buoy), -1);
            break;
        case COUNT_FAILS:
            // A zero value size refuses only the count, and the name is still read.
            EXPECT_STREQ(file.GetFeatureValueAsInt32(buoy, B_COUNT, &i32).what(),
                         "attribute value size does not suit its type");
            EXPECT_TRUE(file.GetFeatureValueAsString(buoy, B_NAME, &s).ok());
            break;
        case DOUBLE_FAILS:
            // A too-large value size refuses the double, and the count is unaffected.
            EXPECT_FALSE(file.GetFeatureValueAsDouble(buoy, B_PRECISE, &d).ok());
            EXPECT_TRUE(file.GetFeatureValueAsInt32(buoy, B_COUNT, &i32).ok());
            break;
        case BUOY_VALUES_FAIL:
            EXPECT_STREQ(file.GetFeatureValueAsString(buoy, B_NAME, &s).what(),
                         "feature value record beyond the feature values");
            break;
        case NO_VALUES:
            EXPECT_STREQ(file.GetFeatureValueAsString(buoy, B_NAME, &s).what(), "no feature values");
            // With no values, the override lookup gives -1, as with no override attribute.
            EXPECT_EQ(file.findOverrideAreaDefinition(Feature(file, OVERRIDE)), -1);
            break;
        case PARSED:
            // Despite the damaged layout, the definitions block still yields every definition, the
            // buoy's 9 attributes and the area override 2.
            EXPECT_EQ(file.featureDefinitions.size(), static_cast<size_t>(FEATURE_COUNT));
            EXPECT_EQ(file.FeatureDefinitionOf(buoy)->attributeDefinitions.size(), 9u);
            EXPECT_EQ(file.FeatureDefinitionOf(Feature(file, SOUNDING))->FeatureType, ZuzFeatureTypes_DepthSounding);
            EXPECT_EQ(file.findOverrideAreaDefinition(Feature(file, OVERRIDE)), 2);
            break;
        // OPEN_FAILS cases continue before the switch and every other Expect has its own case, so
        // none lands here.
        default:
            break;
        }
        EXPECT_EQ(contourDepth, c.expect != NO_VALUES);
    }
}

} // namespace
