// The encoder: checks the samples' range, gathers the category histograms
// (first pass, unless the fixed table is asked for), then writes the headers,
// the coded rows with their restart markers, and EOI (second pass).
#pragma once

#include <string>

#include "lossless/encoder/job.h"
#include "streams/output_sink.h"
#include "zirconv.h"

namespace zirconv::lossless {

// ZIRCONV_OK, ZIRCONV_SAMPLE_OUT_OF_RANGE (nothing written) or
// ZIRCONV_IO_ERROR (the sink refused a piece), with the reason in `why`.
// Memory exhaustion is thrown as std::bad_alloc.
ZirConvStatus encodeLosslessJpeg(const EncodeJob &job, OutputSink &sink, std::string &why);

}  // namespace zirconv::lossless
