// libjpeg's headers, in the order they need: jpeglib.h expects <cstdio> first,
// and jerror.h brings the message codes and the ERREXIT/WARNMS macros.
#pragma once

// clang-format off
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>
// clang-format on
