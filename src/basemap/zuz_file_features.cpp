// ZuzFile: the dictionary, the feature table, the feature definitions and the
// feature values.
#include <unistd.h>

#include <cstdio>
#include <unordered_set>

#include "basemap/zuz_dictionary.h"
#include "basemap/zuz_feature_definition_block.h"
#include "basemap/zuz_feature_table.h"
#include "basemap/zuz_file.h"

namespace Quillon {

namespace {

// The position of a block's data within its segment file, and its size, for
// the blocks that are read by seeks; they must be stored uncompressed.
ZuzStatus segmentData(const ZuzFile& file, Int64 offset, const ZuzBlockHeader& header, Int64* position,
                      Int64* size)
{
    // Compressed data cannot be read in place, a negative DataSize is refused, and a segment size
    // of zero or less would make the modulo below divide by zero.
    if (header.DataSize < 0 || (header.Flags & ZuzBlockFlags_Compressed) != 0 || file.FileSegmentSize() <= 0)
        return ZuzStatus::Error("block " + std::to_string(header.BlockId) + " unreadable in place");
    *position = (offset + file.Header().BlockHeaderSize) % file.FileSegmentSize();
    *size = header.DataSize;
    return ZuzStatus::Ok();
}

// Checks the attribute, then reads the part of the feature's value record up
// to the end of its value.
ZuzStatus readValue(ZuzFile& file, const ZuzFeature& f, int attribute, int type, const char* typeError,
                    const ZuzAttributeDefinition** attr, std::vector<byte>* record)
{
    // The checks run in order: definition, attribute index, type, size, then bounds, and each
    // failure returns before any seek.
    const ZuzFeatureDefinition* def = file.FeatureDefinitionOf(f);
    if (def == nullptr)
        return ZuzStatus::Error("feature definition " + std::to_string(f.VectorSourceIndex) + " beyond the definitions");
    // attribute indexes def->attributeDefinitions; with three definitions only 0 to 2 pass.
    if (attribute < 0 || attribute >= static_cast<int>(def->attributeDefinitions.size()))
        return ZuzStatus::Error("attribute " + std::to_string(attribute) + " beyond the definition");
    const ZuzAttributeDefinition& a = def->attributeDefinitions[static_cast<size_t>(attribute)];
    // The expected type must equal the definition's exactly, with no conversion between kinds, so
    // asking an Int64 attribute for an Int32 fails with typeError.
    if (a.ValueType() != type)
        return ZuzStatus::Error(typeError);
    if (!a.SizeValid())
        return ZuzStatus::Error("attribute value size does not suit its type");
    // OpenFeatureValues leaves the size at 0 when no feature values block was found.
    if (file.featureValuesSize == 0)
        return ZuzStatus::Error("no feature values");
    // The record is read from the feature's start only up to the end of this one value, which sits
    // at m_valueOffset within it. E.g. AttributeOffset 100, m_valueOffset 8 and a 4-byte value
    // need 12 bytes, accepted only if 100 + 12 = 112 is within featureValuesSize.
    UInt64 need = static_cast<UInt64>(a.m_valueOffset) + static_cast<UInt64>(a.ValueSize());
    if (static_cast<UInt64>(f.AttributeOffset) + need > file.featureValuesSize)
        return ZuzStatus::Error("feature value record beyond the feature values");
    int fd;
    // featureValuesOffset is the file offset just past the block header, so the seek lands at the
    // start of this feature's record.
    ZUZ_TRY(file.seekTo(static_cast<Int64>(file.featureValuesOffset + f.AttributeOffset), &fd));
    // The buffer is zero-filled to the full length, and a short read returns an error, so the
    // converters are only reached with need bytes read.
    record->assign(need, 0);
    if (ZuzReadFully(fd, record->data(), record->size()) != record->size())
        return ZuzStatus::Error("can't read feature values");
    *attr = &a;
    return ZuzStatus::Ok();
}
} // namespace

// Follows NextBlockOffset from start, passing each header and the descriptor, now just past that
// header, to visit. The walk returns Ok when the offset is 0 or less, an offset repeats, kMaxSteps
// blocks have been seen, or visit sets stop; ZUZ_TRY around the seek, the header read and visit
// lets their failures end it.
ZuzStatus ZuzFile::WalkChain(Int64 start, const BlockVisitor& visit)
{
    // insert(...).second is false on a repeat, so the chain A -> B -> A stops at the second A
    // without reading it again.
    std::unordered_set<Int64> seen;
    for (Int64 offset = start; offset > 0;) {
        // A chain that comes back on itself would never end; a very long one
        // would hold the chart task and the memory of the offsets seen.
        if (seen.size() >= static_cast<size_t>(ZuzChainGuard::kMaxSteps) || !seen.insert(offset).second)
            return ZuzStatus::Ok();
        int fd;
        ZUZ_TRY(seekTo(offset, &fd));
        ZuzBlockHeader header;
        ZUZ_TRY(header.Read(fd));
        bool stop = false;
        ZUZ_TRY(visit(offset, fd, header, &stop));
        if (stop)
            return ZuzStatus::Ok();
        // The next offset is taken from this block's header only after the visitor has returned.
        offset = header.NextBlockOffset;
    }
    return ZuzStatus::Ok();
}

// Keeps the first dictionary block on the chain whose language matches, or the first one at all
// for DictionaryLanguage_Any; blocks of other kinds on the chain are skipped.
ZuzStatus ZuzFile::OpenDictionary(UInt16 language)
{
    // Cleared first, so a failed walk or a file with no matching language leaves no dictionary
    // from an earlier call, and GetDictionaryString then reports "no dictionary".
    currentDictionaryPtr.reset();
    Int64 first;
    ZUZ_TRY(FindOffset(ZuzBlockId_Dictionary, &first));
    return WalkChain(first, [&](Int64 offset, int fd, const ZuzBlockHeader& header, bool* stop) {
        if (header.BlockId != ZuzBlockId_Dictionary)
            return ZuzStatus::Ok();
        Int64 position, size;
        ZUZ_TRY(segmentData(*this, offset, header, &position, &size));
        auto dictionary = std::make_shared<ZuzDictionary>();
        // Each dictionary is opened before its language is checked, because GetLanguage reads it
        // from the opened dictionary; only the matching one is kept.
        ZUZ_TRY(dictionary->Open(fd, position, size));
        if (language == DictionaryLanguage_Any || dictionary->GetLanguage() == language) {
            currentDictionaryPtr = dictionary;
            *stop = true;
        }
        return ZuzStatus::Ok();
    });
}

// Needs OpenDictionary to have set currentDictionaryPtr; the dictionary itself resolves the index.
ZuzStatus ZuzFile::GetDictionaryString(UInt32 index, std::string* out) const
{
    if (!currentDictionaryPtr)
        return ZuzStatus::Error("no dictionary");
    return currentDictionaryPtr->AtIndex(index, out);
}

// Only the block that FindOffset names is read, with no chain walked, so if that block has another
// id no table is kept.
ZuzStatus ZuzFile::OpenFeatureTable()
{
    featureTablePtr.reset();
    Int64 offset;
    ZUZ_TRY(FindOffset(ZuzBlockId_FeatureTable, &offset));
    // A file without a feature table is not an error: the pointer stays empty and GetFeature later
    // reports "no feature table".
    if (offset <= 0)
        return ZuzStatus::Ok();
    int fd;
    ZUZ_TRY(seekTo(offset, &fd));
    ZuzBlockHeader header;
    ZUZ_TRY(header.Read(fd));
    if (header.BlockId != ZuzBlockId_FeatureTable)
        return ZuzStatus::Ok();
    Int64 position, size;
    ZUZ_TRY(segmentData(*this, offset, header, &position, &size));
    auto table = std::make_shared<ZuzFeatureTable>();
    ZUZ_TRY(table->Open(fd, position, size));
    featureTablePtr = table;
    return ZuzStatus::Ok();
}

ZuzStatus ZuzFile::GetFeature(UInt32 id, ZuzFeature* out) const
{
    if (!featureTablePtr)
        return ZuzStatus::Error("no feature table");
    return featureTablePtr->AtIndex(id, out);
}

// VectorSourceIndex selects the feature's definition; with three parsed definitions an index of 3
// gives nullptr, which callers treat as an unusable feature.
const ZuzFeatureDefinition* ZuzFile::FeatureDefinitionOf(const ZuzFeature& f) const
{
    if (f.VectorSourceIndex >= featureDefinitions.size())
        return nullptr;
    return featureDefinitions[f.VectorSourceIndex].get();
}

// The block and its parsed definitions are cleared together, so a file without the block leaves no
// definitions from an earlier call for FeatureDefinitionOf to return.
ZuzStatus ZuzFile::ReadFeatureDefinitionBlock()
{
    featureDefinitionBlockPtr.reset();
    featureDefinitions.clear();
    Int64 offset;
    ZUZ_TRY(FindOffset(ZuzBlockId_FeatureDefinitions, &offset));
    if (offset <= 0)
        return ZuzStatus::Ok();
    int fd;
    ZUZ_TRY(seekTo(offset, &fd));
    auto block = std::make_shared<ZuzFeatureDefinitionBlock>();
    ZUZ_TRY(block->Read(fd));
    featureDefinitionBlockPtr = block;
    featureDefinitions = block->parseBlock();
    return ZuzStatus::Ok();
}

// Records only where the values start and how many bytes they take; readValue reads each feature's
// values on demand.
ZuzStatus ZuzFile::OpenFeatureValues()
{
    // Zeroed first, so a file without the block leaves featureValuesSize at 0, which readValue
    // reports as "no feature values".
    featureValuesOffset = 0;
    featureValuesSize = 0;
    Int64 offset;
    ZUZ_TRY(FindOffset(ZuzBlockId_FeatureValues, &offset));
    if (offset <= 0)
        return ZuzStatus::Ok();
    int fd;
    ZUZ_TRY(seekTo(offset, &fd));
    ZuzBlockHeader header;
    ZUZ_TRY(header.Read(fd));
    Int64 position, size;
    // Called to refuse compressed or negative-size blocks; its segment position is unused, because
    // readValue seeks by the file offset kept in featureValuesOffset.
    ZUZ_TRY(segmentData(*this, offset, header, &position, &size));
    featureValuesOffset = static_cast<UInt64>(offset + Header().BlockHeaderSize);
    featureValuesSize = static_cast<UInt64>(size);
    return ZuzStatus::Ok();
}

// Each typed getter passes its expected flag and message to readValue, then converts the bytes it
// read; a mismatched type returns the message before any read.
ZuzStatus ZuzFile::GetFeatureValueAsInt32(const ZuzFeature& f, int attribute, Int32* out)
{
    const ZuzAttributeDefinition* a;
    std::vector<byte> record;
    ZUZ_TRY(readValue(*this, f, attribute, ZuzAttributeFlag_Integer, "attempt to fetch non-Int32 as Int32", &a, &record));
    a->ValueToInt32(record.data(), record.size(), out);
    return ZuzStatus::Ok();
}

ZuzStatus ZuzFile::GetFeatureValueAsInt64(const ZuzFeature& f, int attribute, Int64* out)
{
    const ZuzAttributeDefinition* a;
    std::vector<byte> record;
    ZUZ_TRY(readValue(*this, f, attribute, ZuzAttributeFlag_Int64, "attempt to fetch non-Int64 as Int64", &a, &record));
    a->ValueToInt64(record.data(), record.size(), out);
    return ZuzStatus::Ok();
}

ZuzStatus ZuzFile::GetFeatureValueAsFloat(const ZuzFeature& f, int attribute, float* out)
{
    const ZuzAttributeDefinition* a;
    std::vector<byte> record;
    ZUZ_TRY(readValue(*this, f, attribute, ZuzAttributeFlag_Single, "attempt to fetch non-float as float", &a, &record));
    a->ValueToSingle(record.data(), record.size(), out);
    return ZuzStatus::Ok();
}

ZuzStatus ZuzFile::GetFeatureValueAsDouble(const ZuzFeature& f, int attribute, double* out)
{
    const ZuzAttributeDefinition* a;
    std::vector<byte> record;
    ZUZ_TRY(
        readValue(*this, f, attribute, ZuzAttributeFlag_Double, "attempt to fetch non-double as double", &a, &record));
    a->ValueToDouble(record.data(), record.size(), out);
    return ZuzStatus::Ok();
}

ZuzStatus ZuzFile::GetFeatureValueDictionaryIndex(const ZuzFeature& f, int attribute, Int32* out)
{
    const ZuzAttributeDefinition* a;
    std::vector<byte> record;
    ZUZ_TRY(
        readValue(*this, f, attribute, ZuzAttributeFlag_String, "attempt to fetch non-string as string", &a, &record));
    a->ValueToStringIndex(record.data(), record.size(), out);
    return ZuzStatus::Ok();
}

// The attribute's stored value is a dictionary index, which is then resolved through the
// dictionary opened by OpenDictionary.
ZuzStatus ZuzFile::GetFeatureValueAsString(const ZuzFeature& f, int attribute, std::string* out)
{
    Int32 index;
    ZUZ_TRY(GetFeatureValueDictionaryIndex(f, attribute, &index));
    return GetDictionaryString(static_cast<UInt32>(index), out);
}

namespace {
// role points at one of the definition's attribute-index fields, so all four finders share this
// body. The result is the Int32 stored in that attribute, or -1 when the definition is missing,
// the field is negative or the value cannot be read, so a stored -1 looks the same as no override.
int overrideOf(ZuzFile& file, const ZuzFeature& f, int ZuzFeatureDefinition::*role)
{
    const ZuzFeatureDefinition* def = file.FeatureDefinitionOf(f);
    if (def == nullptr || def->*role < 0)
        return -1;
    Int32 value;
    if (!file.GetFeatureValueAsInt32(f, def->*role, &value).ok())
        return -1;
    return value;
}
} // namespace

int ZuzFile::findOverridePointDefinition(const ZuzFeature& f)
{
    return overrideOf(*this, f, &ZuzFeatureDefinition::PointAttributeIndex);
}

int ZuzFile::findOverrideLineDefinition(const ZuzFeature& f)
{
    return overrideOf(*this, f, &ZuzFeatureDefinition::LineAttributeIndex);
}

int ZuzFile::findOverrideAreaDefinition(const ZuzFeature& f)
{
    return overrideOf(*this, f, &ZuzFeatureDefinition::AreaAttributeIndex);
}

int ZuzFile::findOverrideTextDefinition(const ZuzFeature& f)
{
    return overrideOf(*this, f, &ZuzFeatureDefinition::TextAttributeIndex);
}

// Writes to stdout and ignores lookup errors, so an unreadable name or value prints as an empty
// string.
void ZuzFile::dumpFeature(const ZuzFeature& f)
{
    std::printf("attribute Offset = %u\n", f.AttributeOffset);
    const ZuzFeatureDefinition* def = FeatureDefinitionOf(f);
    if (def == nullptr)
        return;
    for (size_t j = 0; j < def->attributeDefinitions.size(); j++) {
        const ZuzAttributeDefinition& a = def->attributeDefinitions[j];
        std::string name, value;
        (void)GetDictionaryString(a.NameIndex(), &name);
        std::printf("attribute %zu name = %s", j, name.c_str());
        // Only string values are printed; every other type prints "not a string".
        if (a.ValueType() == ZuzAttributeFlag_String) {
            (void)GetFeatureValueAsString(f, static_cast<int>(j), &value);
            std::printf(" value = %s\n", value.c_str());
        } else {
            std::printf(" not a string\n");
        }
    }
}

} // namespace Quillon
