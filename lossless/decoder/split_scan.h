// Decoding a scan as two chains of look-ups at once.
//
// Each sample's Huffman look-up waits for the bits the one before it took,
// so one chain of look-ups runs at the latency of a load and two shifts per
// sample, whatever the processor could do beside it. Huffman codes
// resynchronise, though: a decoder started at an arbitrary bit soon lands on
// the true boundaries between samples, and from the first boundary it shares
// with the true decode on, it decodes exactly what the true decode does. So
// the scan's data is decoded in rounds: chain A starts at a known boundary,
// chain B half a round ahead of it at a guessed place, one loop advancing
// both. When A reaches B's start, B's boundaries are walked again beside
// A's until the two stand on the same bit; B's samples from there on are the
// true ones, and the round ends where B does. Where B does not meet A within
// a few hundred samples (data whose codes hardly vary in length, such as
// uniform noise), A decodes the round alone and later rounds skip the second
// chain for a while.
//
// Where a look-up gives one sample and every sample takes one table (or
// three components each take their own, a group to a run), a round runs
// three chains: B starts a third of the round after A, C two thirds, and
// the processor has three chains of look-ups to run side by side. B walks on
// beside C's boundaries as A does beside B's (with a table per component,
// where both count the next sample's place alike); where B meets C, C's
// samples are B's next ones and the round goes on as in two chains, else B
// decodes C's part itself.
//
// A scan of several components is decoded a group of samples at a time
// (a column of an interleaved row, a pair of a two-sample row). Where its
// components share one table, the codes are one stream to the look-ups.
// With a table per component, each sample takes its place's table, and a
// chain started at a guessed bit also guesses the place of its first sample:
// A meets B only where both stand before a sample of the same place. Where
// the places' tables differ, a wrong guess soon falls out of step and into
// the right place (within a few dozen samples on most starts); where they
// read alike (three components of alike statistics), a wrong guess keeps
// step in the wrong place for good. Once a round shows that, B reads every
// sample with the codes all places' tables share, which decode alike in any
// place, so that B's samples are true ones from wherever it keeps step with
// A; at a code they do not share it starts again (or, having met A, hands
// over to it). Tables that hold the same codes are one table throughout.
//
// Entropy decoding needs nothing of the reconstructed samples, so the chains
// only produce differences; rows are reconstructed from them afterwards, in a
// pass of their own (with predictors 6 and 7, two rows at a time, side by
// side, where a round gives both). Where most look-ups give two samples, both chains take
// the two-sample look-up; the pass then costs little with predictor 1 (a
// running sum), which alone takes that path.
//
// The data is read with its stuffed bytes taken out, a block at a time, so
// that a chain's bit positions are plain offsets. Rounds run only while the
// data surely goes on past them; the last rows go to the one-chain decoder,
// handed the place in the input where the rounds stopped, so that the end
// of the data, and what follows it, is met as it always was.
//
// Memory: two windows on the data (the raw bytes read from a stream, and the
// destuffed bytes), each twice what a round reads (16 KiB and four bytes for
// each sample of a row; 64 KiB in scans of 2048 x 2048 and more), and the
// chains' differences of a round (about 350 KiB in one block, or a row
// where rows are longer), the same for every image of a size; with
// predictors 6 and 7, one row of samples more.
// Each is sized once: a host decoding frame after frame then gets the same
// memory back from the allocator on every call, rather than pages given back
// to the system at the end of one call and faulted in again by the next.
#pragma once

#include "common/progress_report.h"
#include "lossless/decoder/decoder_context.h"
#include "lossless/decoder/fuzzing_sizes.h"
#include "lossless/decoder/row_decoder.h"

namespace zirconv::lossless {

// Whether decodeScanInTwoChains takes this scan: one component of full
// width, or several in groups; no restart intervals, a defined
// predictor, enough samples for rounds to pay, and data whose look-ups
// mostly give one sample unless the predictor is 1 (where most give two and
// rows need more than a running sum, one chain of pair look-ups is faster).
bool twoChainsSuit(const DecoderContext &ctx, const ScanTables &tables);

// Decodes and delivers every row of the scan, as decodeScan does, with the
// same results, failures and progress. The reader must be at the start of
// the scan's coded data; afterwards the input is at the marker after it.
void decodeScanInTwoChains(DecoderContext &ctx, const ScanTables &tables, ProgressReport *progress);

// Shared with the interval pairs (see interval_pairs.h).
// Scans smaller than this are not worth the set-up.
inline constexpr int64_t kLeastSamples = sized<int64_t>(1 << 16, 2);

// Whether the chains may take the scan at all: rows of one component or of
// groups of several, a defined predictor, full width, and look-ups that
// mostly give one sample unless the predictor is 1.
bool chainsMayTake(const DecoderContext &ctx, const ScanTables &tables);

}  // namespace zirconv::lossless
