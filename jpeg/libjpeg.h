// libjpeg's headers, in the order they need: jpeglib.h expects <cstdio> first,
// and jerror.h brings the message codes and the ERREXIT/WARNMS macros.
#pragma once

#include <jerror.h>
#include <jpeglib.h>

#include <cstddef>
#include <cstdio>
