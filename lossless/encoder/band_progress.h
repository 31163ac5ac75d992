// Progress of a pass whose rows are shared among bands, reported from the
// first band alone (on the caller's thread): as that band advances, the
// pass's steps are taken in proportion, so that the report sees the same
// steps in the same order as when one thread does every row. The pass then
// shows done when the first band is, the others being about as far.
#pragma once

#include <cstdint>

#include "common/progress_report.h"

namespace zirconv::lossless {

class BandProgress {
public:
    // `report` null: a band that reports nothing.
    BandProgress(ProgressReport *report, uint64_t passRows, uint64_t bandRows)
        : report_(report), passRows_(passRows), bandRows_(bandRows == 0 ? 1 : bandRows) {}

    // One more row of the band done.
    void row() {
        if (report_ == nullptr) return;
        ++done_;
        const uint64_t target = done_ * passRows_ / bandRows_;
        for (; stepped_ < target; ++stepped_) report_->step();
    }

private:
    ProgressReport *report_;
    uint64_t passRows_, bandRows_;
    uint64_t done_ = 0, stepped_ = 0;
};

}  // namespace zirconv::lossless
