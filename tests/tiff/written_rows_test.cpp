// The record of written rows that the checked close reads: rows written in
// any order, the first one missing below a height.
#include "tiff/written_rows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace zirconv_test {
namespace {

struct RowsCase {
    const char *name;
    std::vector<uint32_t> added;  // in this order
    uint32_t height;
    // Equals the height when no row below it is missing, so a complete image of 5 rows expects 5.
    uint32_t firstMissing;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const RowsCase &c, std::ostream *os) {
    *os << c.name;
}

class WrittenRowsRecord : public ::testing::TestWithParam<RowsCase> {};

TEST_P(WrittenRowsRecord, FirstMissingRow) {
    const RowsCase &c = GetParam();
    zirconv::tiff::WrittenRows rows;
    // The record is queried only after the last add, so a case checks the final state and not the
    // steps between.
    for (uint32_t row : c.added) rows.add(row);
    EXPECT_EQ(rows.firstMissing(c.height), c.firstMissing);
}

// In runs_joined_from_both_sides, 0, 4 and 2 stand apart until 1 and 3 bridge them, and 5 extends
// the run to give 6. Row 4294967295 is the uint32_t maximum, where row + 1 wraps to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenRowsRecord,
    ::testing::Values(RowsCase{"none", {}, 5, 0}, RowsCase{"in_order", {0, 1, 2, 3, 4}, 5, 5},
                      RowsCase{"in_order_short", {0, 1, 2}, 5, 3},
                      RowsCase{"backwards", {4, 3, 2, 1, 0}, 5, 5},
                      RowsCase{"gap_filled_last", {0, 1, 3, 4, 2}, 5, 5},
                      RowsCase{"gap_left", {0, 1, 3, 4}, 5, 2},
                      RowsCase{"repeated_rows", {0, 0, 1, 1, 2}, 3, 3},
                      RowsCase{"first_row_missing", {1, 2, 3}, 4, 0},
                      RowsCase{"runs_joined_from_both_sides", {0, 4, 2, 1, 3, 5}, 6, 6},
                      RowsCase{"rows_past_the_height", {0, 1, 2, 7}, 3, 3},
                      RowsCase{"last_possible_row", {4294967295u}, 4294967295u, 0}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zirconv_test
