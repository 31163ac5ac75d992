// The automatic predictor: of predictors 1 to 7, the one whose file is the
// smallest, the lowest-numbered among equals.
//
// One pass counts the categories of all seven predictors; each predictor's
// tables then give its file's size exactly except for the zero bytes
// stuffed after 0xFF bytes of coded data (and, with restart markers, the
// padding of each interval). That size is a lower bound: the predictor with
// the least bound is coded, and every other whose bound does not exceed the
// leader's true size is coded too, without output, to learn its own. Into
// memory the leader is written straight away and rewritten only when a
// runner-up turns out smaller; other outputs have the leader sized first.
#pragma once

#include <string>

#include "lossless/encoder/byte_sink.h"
#include "lossless/encoder/job.h"
#include "zirconv.h"

namespace zirconv::lossless {

// As encodeLosslessJpeg, for a job asking for the automatic predictor whose
// samples are known to be in range; reports the choice to job.report.
void encodeWithSmallestPredictor(const EncodeJob &job, EncoderByteSink &sink);

}  // namespace zirconv::lossless
