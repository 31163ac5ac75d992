// Setting one TIFF field from a single value of a fixed C type.
//
// TIFFSetField reads its value with va_arg, with the type libtiff has fixed
// for the tag. Passing any other type is undefined, and on 64-bit platforms
// really does go wrong (a double read as an integer, an int read as a
// pointer). So the tag is looked up first and the value passed with the type
// libtiff will read.
#pragma once

#include <tiffio.h>

#include <cstdint>

namespace zirconv::tiff {

// How libtiff reads the value of a tag set with TIFFSetField, as far as the
// tag alone decides it (setFieldValue also looks at the handle's state).
enum class FieldValueKind {
    SmallInteger,  // 8- and 16-bit integers and int pseudo-tags: an int
    Unsigned32,
    Signed32,
    Unsigned64,
    Signed64,
    Floating,      // every floating and rational scalar: a double
    Address,       // texts and arrays, function pointers: a pointer
    MultiArgument  // needs more than one argument: cannot be set from one value
};

FieldValueKind fieldValueKind(const TIFFField *field);

// The value a host handed over, in the type it was given as.
struct FieldValue {
    enum class Source { Word, Integer16, Double } source;
    intptr_t word;  // Word: an integer or an address; Integer16: the widened value
    double number;  // Double
};

// 1 when libtiff accepted the value, 0 when it refused it, the tag is unknown,
// the tag needs more than one argument, or the value cannot be given in the
// type the tag takes (an address from a 16-bit integer or a double, an integer
// from a double) or is a null address.
int setFieldValue(TIFF *tif, uint32_t tag, const FieldValue &value);

}  // namespace zirconv::tiff
