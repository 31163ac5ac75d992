#include "tiff/tiff_field_value.h"

namespace zirconv::tiff {
namespace {

// Tags libtiff reads as two or three separate arguments although the field
// table does not mark them as counted: colour maps and transfer functions
// (one array per channel) and pairs of 16-bit values.
bool takesSeveralArguments(uint32_t tag) {
    switch (tag) {
        case TIFFTAG_COLORMAP:
        case TIFFTAG_TRANSFERFUNCTION:
        case TIFFTAG_PAGENUMBER:
        case TIFFTAG_HALFTONEHINTS:
        case TIFFTAG_YCBCRSUBSAMPLING:
        case TIFFTAG_DOTRANGE:
            return true;
        default:
            return false;
    }
}

bool isFixedArray(const TIFFField *field) {
    return TIFFFieldWriteCount(field) > 1;
}

// A count that libtiff fixes at set time (per sample, variable) belongs to an
// array, except for the classic per-directory scalars such as MaxSampleValue
// or SampleFormat, which libtiff stores with the width of a scalar; arrays
// of that kind are stored as opaque data (a storage size of 1).
bool isVariableArray(const TIFFField *field) {
    int count = TIFFFieldWriteCount(field);
    bool variableCount = count == TIFF_VARIABLE || count == TIFF_VARIABLE2 || count == TIFF_SPP;
    return variableCount && TIFFFieldSetGetSize(field) == 1;
}

FieldValueKind integerKind(TIFFDataType type) {
    switch (type) {
        case TIFF_LONG:
        case TIFF_IFD:
            return FieldValueKind::Unsigned32;
        case TIFF_SLONG:
            return FieldValueKind::Signed32;
        case TIFF_LONG8:
        case TIFF_IFD8:
            return FieldValueKind::Unsigned64;
        case TIFF_SLONG8:
            return FieldValueKind::Signed64;
        default:  // bytes and shorts travel as int through the variadic call
            return FieldValueKind::SmallInteger;
    }
}

// Pseudo-tags (codec settings) have no TIFF type; the size libtiff stores
// them with tells them apart: 8 bytes is a double (maximum errors), 1 an
// opaque value such as a callback, anything else an int.
FieldValueKind pseudoTagKind(const TIFFField *field) {
    switch (TIFFFieldSetGetSize(field)) {
        case 8:
            return FieldValueKind::Floating;
        case 1:
            return FieldValueKind::Address;
        default:
            return FieldValueKind::SmallInteger;
    }
}

// SMinSampleValue and SMaxSampleValue are the only tags whose argument type
// depends on the handle: after PersampleMulti (a pseudo-tag) libtiff takes
// one double per sample through a double *, otherwise one double. libtiff
// keeps that state in flags it does not let a caller read, so the setter
// records it on the handle, as named client information, whenever the
// pseudo-tag goes through it. The marker is static: libtiff never frees a
// client information's data.
constexpr char kPerSampleInfoName[] = "zirconv per-sample form";
const char kMultiForm = 'm';

void notePerSampleForm(TIFF *tif, uint32_t tag, intptr_t word) {
    if (tag != TIFFTAG_PERSAMPLE) return;
    void *marker = word == PERSAMPLE_MULTI ? const_cast<char *>(&kMultiForm) : nullptr;
    TIFFSetClientInfo(tif, marker, kPerSampleInfoName);
}

bool takesPerSampleArray(TIFF *tif, uint32_t tag) {
    if (tag != TIFFTAG_SMINSAMPLEVALUE && tag != TIFFTAG_SMAXSAMPLEVALUE) return false;
    return TIFFGetClientInfo(tif, kPerSampleInfoName) == &kMultiForm;
}

}  // namespace

FieldValueKind fieldValueKind(const TIFFField *field) {
    if (TIFFFieldPassCount(field) || takesSeveralArguments(TIFFFieldTag(field)))
        return FieldValueKind::MultiArgument;
    TIFFDataType type = TIFFFieldDataType(field);
    switch (type) {
        case TIFF_NOTYPE:
            return pseudoTagKind(field);
        case TIFF_ASCII:
            return FieldValueKind::Address;
        case TIFF_FLOAT:
        case TIFF_DOUBLE:
        case TIFF_RATIONAL:
        case TIFF_SRATIONAL:
            return isFixedArray(field) || isVariableArray(field) ? FieldValueKind::Address
                                                                 : FieldValueKind::Floating;
        default:
            return isFixedArray(field) || isVariableArray(field) ? FieldValueKind::Address
                                                                 : integerKind(type);
    }
}

int setFieldValue(TIFF *tif, uint32_t tag, const FieldValue &value) {
    const TIFFField *field = TIFFFieldWithTag(tif, tag);
    if (field == nullptr) return 0;
    FieldValueKind kind =
        takesPerSampleArray(tif, tag) ? FieldValueKind::Address : fieldValueKind(field);

    if (value.source == FieldValue::Source::Double) {
        // A double carries no address and, outside floating tags, no integer
        // the host can have meant without saying so.
        if (kind != FieldValueKind::Floating) return 0;
        return TIFFSetField(tif, tag, value.number);
    }

    intptr_t word = value.word;
    switch (kind) {
        case FieldValueKind::SmallInteger: {
            // The value counts as one 32-bit word, of which libtiff keeps the
            // bits its field holds: -1 stores 65535 in a 16-bit field.
            const int result = TIFFSetField(tif, tag, static_cast<int>(static_cast<int32_t>(word)));
            if (result == 1) notePerSampleForm(tif, tag, static_cast<int32_t>(word));
            return result;
        }
        case FieldValueKind::Unsigned32:
            return TIFFSetField(tif, tag, static_cast<uint32_t>(word));
        case FieldValueKind::Signed32:
            return TIFFSetField(tif, tag, static_cast<int32_t>(word));
        case FieldValueKind::Unsigned64:
            return TIFFSetField(tif, tag, static_cast<uint64_t>(static_cast<int64_t>(word)));
        case FieldValueKind::Signed64:
            return TIFFSetField(tif, tag, static_cast<int64_t>(word));
        case FieldValueKind::Floating:
            return TIFFSetField(tif, tag, static_cast<double>(word));
        case FieldValueKind::Address:
            // A 16-bit integer is never an address; a null one would be read
            // through by libtiff.
            if (value.source != FieldValue::Source::Word || word == 0) return 0;
            return TIFFSetField(tif, tag, reinterpret_cast<void *>(word));
        case FieldValueKind::MultiArgument:
            return 0;
    }
    return 0;
}

}  // namespace zirconv::tiff
