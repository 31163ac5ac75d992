#include "lossless/decoder/split_scan.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "common/thread_team.h"
#include "lossless/decoder/band_differences.h"
#include "lossless/decoder/bit_reader.h"
#include "lossless/decoder/chain.h"
#include "lossless/decoder/chain_loops.h"
#include "lossless/decoder/clean_data.h"
#include "lossless/decoder/entropy_decoder.h"
#include "lossless/decoder/error_hook.h"
#include "lossless/decoder/hot_inline.h"
#include "lossless/decoder/later_rows.h"
#include "lossless/decoder/row_output.h"
#include "lossless/decoder/rows_from_differences.h"
#include "lossless/decoder/sample_pairs.h"
#include "lossless/decoder/scan_setup.h"
#include "platform/scratch_memory.h"

namespace zirconv::lossless {

namespace {

// A round: chain B starts half a round after chain A, and runs on as far
// again. Small enough that the differences of a round stay in the cache,
// large enough that the few samples B decodes before it meets A's
// boundaries, and the walks where the chains meet, which take about as long
// in every round, cost little. The chains' rows are sized for half rounds
// of 8 KiB at a bit a sample. In larger scans rounds grow as the coded bits
// a sample so far allow, up to the largest power of two up to a 128th of
// the scan's samples, at most 32 KiB (from 2048 x 2048 on): the last
// round's length of data goes to the one-chain decoder, so a small scan
// takes short rounds. Against 8 KiB throughout: smooth 16-bit data of
// 4096 x 4096 14 % faster with 32 KiB, an 8-bit photograph 5 %, a CT slice
// of 2048 x 2048 5.5 % (and none with 64 KiB); a CT slice of 512 x 512 14 %
// slower with 16 KiB.
constexpr uint64_t kLeastHalfRoundBytes = sized<uint64_t>(8192, 24);
constexpr uint64_t kMostHalfRoundBytes = sized<uint64_t>(32768, 96);
constexpr uint64_t kSamplesForEachHalfRoundByte = sized<uint64_t>(128, 2);
uint64_t longestHalfRoundFor(int64_t samples) {
    uint64_t bytes = kLeastHalfRoundBytes;
    while (bytes < kMostHalfRoundBytes &&
           static_cast<uint64_t>(samples) >= kSamplesForEachHalfRoundByte * 2 * bytes) {
        bytes *= 2;
    }
    return bytes;
}

// How far B's boundaries are walked again for A to meet them. Codes
// mostly fall into step within a few dozen samples, and within a few
// hundred where the extra bits are many and the codes' lengths few (smooth
// 16-bit data: 270 on average on the benchmark's picture, but 1 round in 100
// needs more than 1900). The walk takes both chains side by side at about
// half the speed of the tight loop; a round that needs more than this pays
// more for it than B saves.
constexpr int64_t kMostSamplesToMeet = sized<int64_t>(2048, 64);
// The walk takes B's boundaries this many at a time, and A's up to four
// times as many.
constexpr int kWalkBlock = sized(64, 4);
constexpr int kWalkBlockA = 4 * kWalkBlock;
// With a table per place, the boundaries in a row at which B may keep step
// with A while reading its samples as another place's before the walk gives
// up. Where the places' tables read codes of some lengths alike, B keeps
// step in the wrong place for a stretch, then falls out of step and, a few
// such stretches later, into the right place: on the benchmark's pictures
// and on a colour frame whose components' tables are much alike, no stretch
// before that was longer than 181 boundaries in 300 starts. Where the tables
// hardly differ at all (three components of alike statistics), B keeps step
// in the wrong place for good, and walking on would only cost.
constexpr int64_t kMostOutOfPlace = sized<int64_t>(256, 16);
// After such a stretch, B reads with the codes all places share (see
// TwoChainDecode::mergedB_) where they are at least this many eighths of
// the look-up's entries; it goes back to the places' own tables after this
// many rounds in a row that miss A, and takes the shared codes up to this
// many times in a scan.
constexpr int kLeastSharedEighths = 7;
constexpr int kMergedMissesBeforeOwnTables = 2;
constexpr int kMostMergedTries = 4;
// Bytes past a round's end a chain may read: a sample takes at most 32 bits
// and a refill reads a word.
constexpr uint64_t kReadMarginBytes = 64;
// After this many rounds in a row in which the chains did not meet, as many
// rounds as the second constant says run with chain A alone: data that does
// not resynchronise only pays for B's work now and then.
constexpr int kMissesBeforeRoundsAlone = 3;
constexpr int kRoundsAloneAfterMisses = 16;
// Where the misses call for such a stretch the second time, the scan's
// decoder goes on in one chain instead.
constexpr int kStretchesAloneBeforeOneChain = 2;
// The boundaries a band after the first records of its first samples, for
// the band before it to meet. Where code lengths hardly vary (smooth 16-bit
// data), a guessed start can take well over a thousand samples to fall into
// step; a band the one before cannot meet leaves that band all the work.
constexpr int kBandBoundaries = sized(8192, 16);
// How many times a band starts again after a code no table has.
constexpr int kBandStarts = 16;
// Scans smaller than this are decoded on one thread, whatever the caller
// allows.
constexpr int64_t kLeastSamplesForBands = sized<int64_t>(1 << 18, 2);
// Rows the bands' differences must fill before their reconstruction is
// shared between two threads.
constexpr int64_t kLeastRowsInParallel = sized<int64_t>(16, 2);
// The least data a part must have left for a thread done with its own to
// take half of it (see helpWithTheRest): less is over about when a band
// started there would have fallen into step and been met.
constexpr size_t kLeastBytesToShare = sized<size_t>(size_t{1} << 18, 64);
// The most times the first band goes on in the stead of a band it has
// caught up with (see TwoChainDecode::followMetBand).
constexpr int kMostHandOvers = 8;
// The least of a band's new differences the first band takes at a time
// while it follows the band (see followMetBand): a few rows' worth.
constexpr int64_t kLeastSamplesFollowed = sized<int64_t>(1 << 15, 4);
// The first band's share of the data. It reconstructs its rows as it goes;
// the later bands' rows are reconstructed after they end, so the first band
// takes less. Where a share misses, a thread done first takes half of what
// another has left (helpWithTheRest), at the cost of the band it starts
// there falling into step; with predictors 2 to 7, the first band's thread,
// caught up with the band it follows, goes on in its stead, and that band's
// thread starts a band within the rest at this share of it (followMetBand).
// - Predictor 1, whose rows are running sums: two bands end together at
//   0.46 to 0.47 on 8-bit data (smooth, 4.1 coded bits a sample; a
//   photograph, 6.5; a noisy one, 7.5), and at 0.48 to 0.49 on 12- and
//   16-bit data of 5.9 to 12.9 bits. Rows of several components take the
//   same (an RGB photograph alike at 0.41 and 0.465, a 4:2:2 one 2 % faster
//   at 0.465).
// - Other predictors, whose rows each wait for the row above: the first
//   band's thread decodes its share s with its rows, at D a sample (one
//   thread's decode), then rebuilds every row of the band it met from that
//   band's differences, at R a sample, most of them while that band still
//   decodes the rest without rows, at E a sample (followMetBand). The two
//   end together at s = (E - R) / (E + D - R). On an RGB photograph with
//   predictor 6 (6.5 coded bits a sample) D, E and R were 1.31, 0.92 and
//   0.55 ns: s = 0.22. Against the coded bits b a sample, R / E is about
//   4 / b and (D - R) / E about 1 - 1 / b, which gives
//   (1 - 4 / b) / (2 - 1 / b): 0.21 at 6.5 bits, where two threads took
//   the least time at 0.20 to 0.22 on that photograph (1.76x one thread's
//   time against 1.72x at 0.17 and 0.24), at 0.20 on a grey one (1.80x;
//   1.72x at 0.15, 1.77x at 0.25), and at 0.20 to 0.25 on a CT slice of 12
//   bits and 6.7 (1.80x; 1.70x at 0.15 and 0.30).
//   In large scans the share is smaller still, so that what the band
//   decodes before the first band's thread comes to follow it, about 1.4
//   times the first band's samples (D / E), fits five blocks of
//   differences, within the first piece of memory (BandDifferences): the
//   first band catching up goes on in the band's stead, and the threads
//   still end together. A second piece of 28 MiB made the allocator give
//   the pair of them back to the system after some calls and map them
//   afresh the next (100 to 900 page faults a call, varying from process
//   to process, on an RGB photograph of 4096 x 4096 taken in turns with one
//   thread; 130 to 200 at a share of 0.155 rather than 0.207, and the last
//   ten of fifteen pairs 1.79x to 1.82x against 1.72x to 1.79x). Smaller
//   shares where the lead fits anyway were slower (a CT slice of 2048 x
//   2048 by 6 % at 0.16), from the cost of each band started in the rest.
// - Samples of more than 14 bits, which the exact loops rebuild and which
//   decode more slowly beside their rows: 1 / (2 + 5.8 / b). An RGB image of
//   16 bits (10 coded bits a sample) took the least time at 0.40 (1.65x),
//   and 1.51x at 0.34 and 0.50; at some shares between, its bands fell into
//   step late (1.2x at 0.38 and 0.44).
constexpr double kLeadSamplesInAPiece = 5.0 * (1 << 21);
double firstBandShare(double codedBitsPerSample, int precision, int psv, int64_t samples) {
    if (psv == 1) return precision <= 8 ? 0.465 : 0.485;
    const double perBit = 1 / codedBitsPerSample;
    if (precision > 14) return std::clamp(1 / (2 + 5.8 * perBit), 0.3, 0.5);
    const double share = std::clamp((1 - 4 * perBit) / (2 - perBit), 0.15, 0.5);
    return std::min(share, kLeadSamplesInAPiece / (1.4 * static_cast<double>(samples)));
}

// A true boundary between samples: the differences before it, and its place
// in the raw data (the byte, from the start of the scan's data, and the bits
// of that byte before it).
struct Checkpoint {
    int64_t count = 0;
    size_t rawByte = 0;
    uint32_t bit = 0;
};

struct Band;

// Where a part of the data stands while a thread decodes it (the first
// band's or a later band's), for a thread done with its own part that may
// start a band within its rest: the raw byte of its last round's start and
// the samples it had decoded there, where its part ends (the next band's
// start or the data's end) and that next band; a band offered to start
// within its rest; whether it has ended (and takes no more).
struct Place {
    std::mutex lock;
    size_t raw = 0;
    int64_t done = 0;
    size_t end = 0;
    Band *next = nullptr;
    Band *offered = nullptr;
    bool ended = false;
    // Where in its rest, from its place on, a band offered to it starts,
    // and the blocks such a band may draw on (see BandDifferences::allow).
    double share = 0.5;
    BandDifferences *donor = nullptr;
    // A band's: the true boundary it stood on at its last round's start,
    // its differences before it kept (see TwoChainDecode::followMetBand).
    Checkpoint reached;

    // Where a part starts, before its thread does.
    void startAt(size_t rawStart, size_t partEnd, Band *nextBand) {
        raw = rawStart;
        end = partEnd;
        next = nextBand;
    }
};

// A part's decode has ended: a band still offered to it is not wanted.
void endPlace(Place &place);

// A band of the scan's data after the first, decoded on a thread of its own
// (see decodeScanInTwoChains). It starts at a guessed bit: the band before
// it meets one of the boundaries it records of its first samples, and from
// there on its differences are the true ones.
struct Band {
    size_t rawStart = 0;  // its first byte, from the start of the scan's data
    // Started within the band before's rest while that band decodes: its
    // thread is at work, so the band before waits for its records; it
    // meets the band that one was to meet.
    bool startedLater = false;
    Band *meets = nullptr;
    // The positions, in its own destuffed data, before each of its first
    // samples. Written before `ready` is set, never after.
    std::vector<uint64_t> recorded;
    std::atomic<bool> ready{false};
    // The band before gave up meeting it (or failed): its work is not wanted.
    std::atomic<bool> cancelled{false};
    // The first band, following it, caught up with it: it ends at its next
    // round's start, keeping its work, and the first band goes on from
    // there (see TwoChainDecode::followMetBand).
    std::atomic<bool> stopAsked{false};

    Place place;

    // The most differences it may keep, set before it starts, and the
    // blocks of a band before it, done with, that it may draw on.
    int64_t room = 0;
    BandDifferences *donor = nullptr;

    // Its differences, the first `kept` of room for the most it may keep,
    // read as far as its place shows it has gone (followMetBand), and the
    // rest once it has ended (its place says so).
    BandDifferences differences;
    size_t kept = 0;
    std::vector<Checkpoint> checkpoints;  // where its rounds ended
    // Where it met the band after it (`met`): its differences before that
    // boundary, and that band's record of it.
    Band *met = nullptr;
    int64_t metAt = -1;
    int64_t nextIndex = -1;
    Checkpoint meetPoint;
};

// A band's chain met a code no table has, or its memory ran out: it stops,
// keeping what it has.
struct BandStopped {};

void endPlace(Place &place) {
    Band *offered;
    {
        std::lock_guard<std::mutex> hold(place.lock);
        place.ended = true;
        offered = place.offered;
        place.offered = nullptr;
    }
    if (offered != nullptr) offered->cancelled.store(true, std::memory_order_relaxed);
}

class TwoChainDecode {
public:
    // The decode of the scan, from its start; `progress` may be null.
    TwoChainDecode(DecoderContext &ctx, const ScanTables &tables, ProgressReport *progress)
        : TwoChainDecode(ctx, tables, progress, nullptr,
                         int64_t{rowSamplesOf(ctx)} * ctx.info.height) {}
    // A band after the first: its differences, at most `most` of them, go
    // to `band`.
    TwoChainDecode(DecoderContext &ctx, const ScanTables &tables, Band &band, int64_t most)
        : TwoChainDecode(ctx, tables, nullptr, &band, most) {}

    // The band after this one's start, which this one tries to meet.
    void meetBand(Band *next) {
        next_ = next;
        nextShiftKnown_ = false;
    }

    // Whether the rows of the bands after the first are rebuilt on two
    // threads once they end (see deliverTaken), or on one: rows predicted
    // from the left throughout, to the full-precision output. Rows that
    // wait for the row above took 10 to 15 % longer on two threads, each a
    // block of columns behind the other, than on one: the first band's
    // thread rebuilds them, most as the band they lie in decodes them
    // (followMetBand).
    static bool rowsTakenOnTwoThreads(const DecoderContext &ctx) {
        return ctx.target.kind == OutputKind::FullSamples && ctx.info.PSV == 1;
    }

    void run() {
        decodeRounds();
        finish();
    }

    // The first band's part on the threads: rounds until it meets the next
    // band, or to the end of the data when it does not.
    void decodeBand() { decodeRounds(); }

    // A band after the first: records its first samples, then decodes
    // rounds until it meets the next band, its data ends or it fails.
    void runBand() {
        Band &own = *own_;
        // However it ends, it takes no band offered after.
        struct Ending {
            Place &place;
            ~Ending() { endPlace(place); }
        } ending{own.place};
        try {
            try {
                if (!own.cancelled.load(std::memory_order_relaxed)) {
                    own.differences.allow(static_cast<size_t>(total_), !rowsTakenOnTwoThreads(ctx_),
                                          own.donor);
                    recordFirstSamples();
                }
            } catch (...) {
                own.ready.store(true, std::memory_order_release);
                throw;
            }
            own.ready.store(true, std::memory_order_release);
            decodeRounds();
        } catch (const BandStopped &) {
        } catch (const std::bad_alloc &) {
        }
        own.differences.giveBackUnwritten();
        if (next_ != nullptr) giveUpNext();
        own.met = metBand_;
        own.metAt = metAt_;
        own.nextIndex = nextIndex_;
        own.meetPoint = meetPoint_;
    }

    // The band this one met, if any.
    Band *metBand() const { return metBand_; }

    // Where the first band shows its place as it decodes.
    void showPlaceIn(Place *place) { place_ = place; }

    // The first band, once every band has ended: takes the differences of
    // the bands it met, one after the other, and goes on from the last
    // true boundary among them; then decodes the rest.
    void takeOverBands(const std::vector<Band *> &bands) {
        if (metAt_ >= 0) {
            int64_t from = takenFrom_;
            Checkpoint resume = takenResume_;
            for (size_t k = 0;; ++k) {
                Band &band = *bands[k];
                const int64_t room = total_ - decoded_;
                const int64_t have = static_cast<int64_t>(band.kept);
                if (k + 1 < bands.size() && band.metAt >= from && band.metAt <= have &&
                    band.metAt - from <= room) {
                    deliverTakenOf(band, from, band.metAt - from);
                    from = band.nextIndex;
                    resume = band.meetPoint;
                    resume.count = from;
                    continue;
                }
                takeToLastBoundary(band, from, resume);
                break;
            }
        }
        next_ = nullptr;
        run();
    }

    // The first band, once it has met the next band, while that band goes
    // on on its own thread: the band's rows as far as its last round's
    // start, rebuilt and delivered here as they are decoded there, rather
    // than all at once after it ends (see takeOverBands, which goes on from
    // where this left them), a piece at a time. Rebuilding goes faster than
    // decoding, so this thread catches up with the band, unless the band
    // ends first. Where it catches up while the band, the last, has a good
    // stretch of the data left, this thread would only wait: the band is
    // asked to stop at its next round, this part's place is opened again
    // from the band's, so that the band's thread, done, starts a band
    // within the rest, and true is returned once the band has ended, for
    // this thread to go on decoding from there with its rows
    // (takeOverStoppedBand). Else returns false once the band has ended:
    // the rows not taken then are rebuilt here after it, on this thread
    // alone. The wait ends: the band is at work on a thread of its own
    // (this one met the records that thread wrote of its first samples),
    // and however it ends, its place says so.
    bool followMetBand() {
        Band &band = *metBand_;
        bool asked = false;
        for (;;) {
            bool ended;
            Checkpoint reached;
            size_t bandRaw;
            size_t bandEnd;
            bool last;
            {
                std::lock_guard<std::mutex> hold(band.place.lock);
                ended = band.place.ended;
                reached = band.place.reached;
                bandRaw = band.place.raw;
                bandEnd = band.place.end;
                last = band.place.next == nullptr;
            }
            if (ended) {
                if (!asked) return false;
                // It met a band started within its rest on a third thread:
                // the bands are taken once all have ended.
                if (band.met != nullptr) {
                    endPlace(*place_);
                    return false;
                }
                return true;
            }
            // A boundary past the scan's last sample (the band decoded on
            // into data after the scan's) is no place to go on from: the
            // takeover goes on from the last one within the scan.
            if (reached.count > takenResume_.count &&
                reached.count - takenFrom_ <= total_ - decoded_) {
                takenResume_ = reached;
            }
            const int64_t ready = takenResume_.count - takenFrom_;
            if (ready < kLeastSamplesFollowed) {
                if (!asked && last && bandEnd > bandRaw &&
                    bandEnd - bandRaw >= leastRestToHandOver()) {
                    openPlaceAgain(bandRaw, bandEnd, band.differences);
                    band.stopAsked.store(true, std::memory_order_release);
                    asked = true;
                }
                std::this_thread::yield();
                continue;
            }
            band.differences.read(static_cast<size_t>(takenFrom_), static_cast<size_t>(ready),
                                  [&](const int16_t *d, size_t n) { deliverFetchingAhead(d, n); });
            takenFrom_ += ready;
            band.differences.giveBackBefore(static_cast<size_t>(takenFrom_));
        }
    }

    // The first band, once the band it followed has stopped as asked: the
    // rest of that band's differences, to its last true boundary, and the
    // data from there on, as at the start, meeting a band started there
    // (showPlace).
    void takeOverStoppedBand() {
        Band &band = *metBand_;
        takeToLastBoundary(band, takenFrom_, takenResume_);
        band.differences.giveBackAll();
        // It has met no band now; meeting the next sets the rest anew.
        metBand_ = nullptr;
        metAt_ = -1;
        decodeRounds();
    }

    // A band's differences from `from` (their index there) to the last true
    // boundary it kept past `resume`, within the scan, and the data from
    // that boundary on.
    void takeToLastBoundary(const Band &band, int64_t from, Checkpoint resume) {
        const int64_t have = static_cast<int64_t>(band.kept);
        const int64_t room = total_ - decoded_;
        for (const Checkpoint &point : band.checkpoints) {
            if (point.count > resume.count && point.count <= have && point.count - from <= room) {
                resume = point;
            }
        }
        deliverTakenOf(band, from, resume.count - from);
        reseat(resume);
    }

    // Stops the bands after this one from doing work nobody will take.
    void giveUpNext() {
        next_->cancelled.store(true, std::memory_order_relaxed);
        next_ = nullptr;
    }

private:
    TwoChainDecode(DecoderContext &ctx, const ScanTables &tables, ProgressReport *progress,
                   Band *own, int64_t total)
        : ctx_(ctx),
          tables_(tables),
          places_(ctx, tables),
          raw_(ctx.input + ctx.inputPos),
          rawSize_(static_cast<size_t>(ctx.inputEnd - ctx.inputPos)),
          bandRaw_(own != nullptr ? own->rawStart : 0),
          input_(own != nullptr || inputInPlace(ctx)
                     ? RawInput(raw_ + bandRaw_, rawSize_ - bandRaw_)
                     : RawInput::fromStream(ctx)),
          data_(input_, 0),
          scanRawStart_(ctx.inputPos),
          width_(rowSamplesOf(ctx)),
          total_(total),
          longestHalfRound_(longestHalfRoundFor(int64_t{rowSamplesOf(ctx)} * ctx.info.height)),
          base_(leadRowBase(ctx.info)),
          reconstructRow_(reconstructorFor(ctx)),
          reconstructTwoRows_(own != nullptr ? nullptr : twoRowReconstructorFor(ctx)),
          progress_(progress),
          own_(own),
          place_(own != nullptr ? &own->place : nullptr),
          // A's half of a round of kLeastHalfRoundBytes (a sample takes a
          // bit at least) and its walk into B's, or a half decoded alone, or
          // the rest of a row. Where a longer round fills it, A's samples so
          // far are delivered and A goes on from its start.
          // Left unset: a round mostly fills a small part of it, and
          // untouched pages cost nothing. A's and B's rows are one block:
          // glibc keeps up to twice the largest block it has had to map
          // unused at its heap's top, and one block this size keeps the
          // whole call's memory mapped for the next call.
          rowsASize_(std::max<size_t>(kLeastHalfRoundBytes * 8 + kMostSamplesToMeet + kWalkBlockA,
                                      static_cast<size_t>(rowSamplesOf(ctx))) +
                     64),
          rows_(rowsASize_ + kRowsBSize + kRowsCSize),
          previous_(ctx.mcuROW1.get()),
          current_(ctx.mcuROW2.get()),
          partial_(own != nullptr ? 0 : static_cast<size_t>(rowSamplesOf(ctx))) {
        // The windows on the data are sized once, so that their memory is
        // the same throughout the decode: twice what a round keeps from its
        // start (its data and the rest of its row), so that a window moves
        // on about once a round, and moves only the little read past the
        // round before.
        data_.keepRoomFor(2 * roundBytesFor(longestHalfRound_));
        input_.keepRoomFor(2 * roundBytesFor(longestHalfRound_));
    }

    // Where the chain that walks beside another's boundaries stops taking
    // samples beside them: half the read margin past the round's end
    // (`end`, a bit position), past the last boundary the other can have
    // (its careful path ends a run or so past the end), and well inside
    // the data the round was given, whose every byte is the scan's.
    static uint64_t walkEndByte(uint64_t end) { return end / 8 + kReadMarginBytes / 2; }

    // The destuffed bytes a round may read from its start, with half rounds
    // of `half` bytes.
    uint64_t roundBytesFor(uint64_t half) const {
        return 2 * half + static_cast<uint64_t>(width_) * 4 + 2 * kReadMarginBytes;
    }
    uint64_t roundBytes() const { return roundBytesFor(halfRound_); }

    // This round's half: as long as the scan allows (longestHalfRound_), and
    // short enough that at the coded bits a sample seen so far a chain's
    // part fills half its rows (rows sized for kLeastHalfRoundBytes a half
    // at a bit a sample). A round in which B or C fills its rows ends where
    // it stopped, and the work of the chain after it is lost; A's rows are
    // delivered where they fill (deliverRowsOfA).
    uint64_t halfRoundNow() const {
        if (longestHalfRound_ <= kLeastHalfRoundBytes || samplesSeen_ == 0) {
            return kLeastHalfRoundBytes;
        }
        const uint64_t fits =
            kLeastHalfRoundBytes * bitsSeen_ / (2 * static_cast<uint64_t>(samplesSeen_));
        return std::clamp(fits, kLeastHalfRoundBytes, longestHalfRound_);
    }

    // Rounds, while the data surely goes on past a round and the rest of
    // its row: there no chain can meet the data's end. Stops early where
    // this band meets the next, and where B has not paid twice over: the
    // one-chain decoder, which predicts as it goes, then decodes the rest
    // faster than rounds of A alone and a pass to rebuild the rows (bands,
    // which must reach the next, go on).
    void decodeRounds() {
        int alone = 0;
        int missesInARow = 0;
        int stretchesAlone = 0;
        for (;;) {
            halfRound_ = halfRoundNow();
            const uint64_t startBit = a_.position();
            const int64_t decodedBefore = decoded_;
            const uint64_t start = startBit / 8;
            const uint64_t needed = start + roundBytes();
            data_.reach(start, needed);
            if (data_.end() < needed || total_ - decoded_ < 2 * kRunSamples) break;
            if (own_ != nullptr && (own_->cancelled.load(std::memory_order_relaxed) ||
                                    own_->stopAsked.load(std::memory_order_acquire))) {
                break;
            }
            if (place_ != nullptr) showPlace(start);
            if (next_ != nullptr && nextIsNear()) {
                if (meetNext()) return;
                continue;
            }
            if (alone > 0) {
                --alone;
                roundAlone(a_.position() + 2 * halfRound_ * 8);
            } else if (!roundInTwoChains()) {
                if (++missesInARow == kMissesBeforeRoundsAlone) {
                    alone = kRoundsAloneAfterMisses;
                    missesInARow = 0;
                    if (++stretchesAlone == kStretchesAloneBeforeOneChain && own_ == nullptr &&
                        next_ == nullptr) {
                        break;
                    }
                }
            } else {
                missesInARow = 0;
            }
            bitsSeen_ += a_.position() - startBit;
            samplesSeen_ += decoded_ - decodedBefore;
            if (own_ != nullptr) {
                // A band that reached the most it keeps ends with its last
                // true boundary.
                if (beyondLastTaken_) break;
                own_->checkpoints.push_back(here());
            }
        }
    }

    // The rest of the current row, then the usual decoder from the next.
    void finish() {
        const int64_t rowEnd = (decoded_ + width_ - 1) / width_ * width_;
        int16_t *out = rowsA();
        int64_t count = 0;
        while (decoded_ + count < rowEnd) {
            refill(data_, a_);
            out[count] = static_cast<int16_t>(nextAt(a_, phaseOf(decoded_ + count)));
            if (a_.failed) fail(count);
            ++count;
        }
        deliver(out, static_cast<size_t>(count));
        decoded_ += count;
        handOver();
    }

    Checkpoint here() const {
        const uint64_t position = a_.position();
        Checkpoint point;
        point.count = decoded_;
        point.rawByte = bandRaw_ + data_.rawOffsetOf(position / 8);
        point.bit = static_cast<uint32_t>(position % 8);
        return point;
    }

    // Goes on from a true boundary elsewhere in the data.
    void reseat(const Checkpoint &point) {
        bandRaw_ = point.rawByte;
        input_ = RawInput(raw_ + bandRaw_, rawSize_ - bandRaw_);
        data_ = CleanData(input_, 0);
        data_.reach(0, 2 * kReadMarginBytes);
        a_ = chainAt(data_, point.bit);
    }

    // The least data a followed band must have left for the first band,
    // caught up with it, to go on in its stead: enough that a band started
    // within the rest there lies a few rounds ahead (see showPlace). In the
    // fuzzing build, whatever a later start may share, so that small inputs
    // take this path too (the band started there is then mostly given up).
    size_t leastRestToHandOver() const {
        const double ahead =
            static_cast<double>(sized<uint64_t>(6, 0) * roundBytesFor(longestHalfRound_));
        return std::max(kLeastBytesToShare, static_cast<size_t>(ahead / place_->share));
    }

    // The first band's place, open again from a followed band's (its last
    // round's start, `raw`, and its part's end), for a band to start
    // within its rest, drawing on that band's blocks (`blocks`) once this
    // thread has taken the last of them.
    void openPlaceAgain(size_t raw, size_t end, BandDifferences &blocks) {
        std::lock_guard<std::mutex> hold(place_->lock);
        place_->ended = false;
        place_->raw = raw;
        place_->done = decoded_;
        place_->end = end;
        place_->next = nullptr;
        place_->offered = nullptr;
        place_->donor = &blocks;
    }

    // This part's place at the start of a round, and a band offered to
    // start within its rest: met where it is to meet this part's next band
    // and starts far enough ahead that its records are there by the time
    // this part comes near (a round or more ahead), else cancelled.
    void showPlace(uint64_t cleanByte) {
        Place &place = *place_;
        const size_t rawByte = bandRaw_ + data_.rawOffsetOf(cleanByte);
        const size_t end = next_ != nullptr ? next_->rawStart : rawSize_;
        // A band that left samples out (its room is full) shows no more.
        const bool kept = own_ != nullptr && static_cast<int64_t>(own_->kept) == decoded_;
        const Checkpoint point = kept ? here() : Checkpoint{};
        Band *offered;
        {
            std::lock_guard<std::mutex> hold(place.lock);
            place.raw = rawByte;
            place.done = decoded_;
            place.end = end;
            place.next = next_;
            if (kept) place.reached = point;
            offered = place.offered;
            place.offered = nullptr;
        }
        if (offered == nullptr) return;
        if (offered->meets == next_ && offered->rawStart >= rawByte + 3 * roundBytes() &&
            offered->rawStart < end) {
            meetBand(offered);
        } else {
            offered->cancelled.store(true, std::memory_order_relaxed);
        }
    }

    // The samples a band decodes from its guessed start one at a time,
    // recording the boundary before each, for the band before to meet. A
    // code no table has, met before the band falls into step, says nothing
    // of the data: the band starts again at the next byte, a few times.
    void recordFirstSamples() {
        Band &own = *own_;
        own.recorded.reserve(kBandBoundaries);
        std::vector<int16_t> out(kBandBoundaries);
        int64_t count = 0;
        uint64_t start = 0;
        for (int starts = 0;; ++starts) {
            data_.reach(0, start / 8 + kBandBoundaries * 4 + 2 * kReadMarginBytes);
            a_ = chainAt(data_, start);
            own.recorded.clear();
            count = 0;
            while (count < kBandBoundaries && count < total_ &&
                   a_.position() / 8 + kReadMarginBytes <= data_.end()) {
                own.recorded.push_back(a_.position());
                refill(data_, a_);
                out[count] = static_cast<int16_t>(nextAt(a_, phaseOf(count)));
                if (a_.failed) break;
                ++count;
            }
            if (!a_.failed) break;
            if (starts == kBandStarts) throw BandStopped();
            start = (a_.position() / 8 + 1) * 8;
        }
        deliverCounted(out.data(), count);
    }

    // Whether this band is about to reach the next band's first recorded
    // boundary. A next band whose records are not there by the time this
    // one reaches its first byte is given up (its thread never started, or
    // started late).
    bool nextIsNear() {
        Band &next = *next_;
        const uint64_t position = a_.position();
        const auto rawHere = [&] { return bandRaw_ + data_.rawOffsetOf(position / 8); };
        if (!next.ready.load(std::memory_order_acquire)) {
            // Raw bytes, of which destuffed ones are at most half fewer: the
            // next round, however long, goes less far than this.
            if (rawHere() + 2 * roundBytesFor(longestHalfRound_) < next.rawStart) return false;
            if (!next.startedLater) {
                giveUpNext();
                return false;
            }
            // Its thread is at work on them.
            while (!next.ready.load(std::memory_order_acquire)) std::this_thread::yield();
        }
        if (next.recorded.empty()) {
            giveUpNext();
            return false;
        }
        // Its records are in its own destuffed data: this band finds its
        // start in its own once its window reaches that far, and while this
        // band has not passed it (its window no longer holds what lies
        // before).
        if (!nextShiftKnown_) {
            if (rawHere() > next.rawStart) {
                giveUpNext();
                return false;
            }
            const size_t rawStart = next.rawStart - bandRaw_;
            if (data_.rawOffsetOf(data_.end()) < rawStart) return false;
            nextShift_ = 8 * data_.offsetOfRaw(rawStart);
            nextShiftKnown_ = true;
        }
        return position + 2 * halfRound_ * 8 >= next.recorded.front() + nextShift_;
    }

    // Chain A up to the next band's first recorded boundary, then a sample
    // at a time until it stands on one of them: true, with this band's part
    // ending there; false when it passes them all (the next band is given
    // up, and this one goes on).
    bool meetNext() {
        Band &next = *next_;
        const uint64_t shift = nextShift_;
        const std::vector<uint64_t> &recorded = next.recorded;
        roundAlone(recorded.front() + shift);
        int16_t *out = rowsA();
        const int64_t most = std::min<int64_t>(total_ - decoded_, static_cast<int64_t>(rowsASize_));
        int64_t count = 0;
        size_t j = 0;
        bool met = false;
        for (;;) {
            const uint64_t at = a_.position();
            while (j < recorded.size() && recorded[j] + shift < at) ++j;
            if (j == recorded.size()) break;
            // With a table per place, the band's sample there must be of
            // this one's place too: it took its first sample as the first
            // of a group, and may keep step with the codes in the wrong
            // place for a while.
            if (recorded[j] + shift == at &&
                phaseOf(static_cast<int64_t>(j)) == phaseOf(decoded_ + count)) {
                met = true;
                break;
            }
            data_.reach(at / 8, at / 8 + 4 * kReadMarginBytes);
            if (count == most || at / 8 + 2 * kReadMarginBytes > data_.end()) break;
            refill(data_, a_);
            out[count] = static_cast<int16_t>(nextAt(a_, phaseOf(decoded_ + count)));
            if (a_.failed) failAt(a_, count);
            ++count;
        }
        deliverCounted(out, count);
        if (!met) {
            giveUpNext();
            return false;
        }
        metBand_ = next_;
        metAt_ = decoded_;
        nextIndex_ = static_cast<int64_t>(j);
        meetPoint_ = here();
        next_ = nullptr;
        takenFrom_ = nextIndex_;
        takenResume_ = meetPoint_;
        takenResume_.count = takenFrom_;
        return true;
    }

    // The place in its group of the scan's sample `index`, or of a chain's
    // sample of that index from its start.
    int phaseOf(int64_t index) const { return places_.placeOf(index); }

    // The next difference of a chain whose next sample has that phase (or
    // any phase below PlaceTables::kEntries that is its phase modulo the
    // places).
    ZIRCONV_HOT int32_t nextAt(Chain &chain, int phase, int inRun = 0) {
        return nextOf(data_, chain, places_.lookup[phase], *places_.table[phase], inRun);
    }

    // kRunSamples differences of a chain into out[count...], after one
    // refill check; out[0] has phase `phaseOfOut`. A chain that fails stops
    // counting at the sample that failed.
    ZIRCONV_HOT void run(Chain &chain, int16_t *out, int64_t &count, int64_t phaseOfOut) {
        refill(data_, chain);
        int16_t *to = out + count;
        const int phase = phaseOf(phaseOfOut + count);
#pragma GCC unroll 3
        for (int k = 0; k < kRunSamples; ++k) {
            to[k] = static_cast<int16_t>(nextAt(chain, phase + k, k));
        }
        if (__builtin_expect(chain.failed, 0)) {
            count += chain.failedAt;
        } else {
            count += kRunSamples;
        }
    }

    // kRunSamples look-ups in the two-sample table, each giving one or two
    // differences, after one refill check; as `run` otherwise.
    ZIRCONV_HOT void runOfPairs(Chain &chain, int16_t *out, int64_t &count) {
        refill(data_, chain);
        int16_t *to = out + count;
        int peekShift = 64 - kDifferenceLookupBits;
        asm("" : "+r"(peekShift));
#pragma GCC unroll 3
        for (int k = 0; k < kRunSamples; ++k) {
            const uint64_t pair = tables_.pairs[chain.buffer >> peekShift];
            if (__builtin_expect(pairSamples(pair) == 0, 0)) {
                *to = static_cast<int16_t>(nextAt(chain, 0));
                if (chain.failed) break;
                ++to;
                continue;
            }
            chain.buffer <<= pairBits(pair);
            chain.count -= pairBits(pair);
            to[0] = static_cast<int16_t>(pairFirst(pair));
            to[1] = static_cast<int16_t>(pairSecond(pair));
            to += pairSamples(pair);
        }
        count = to - out;
    }

    // Chain A alone up to `end` (a bit position), or the scan's last sample.
    void roundAlone(uint64_t end) {
        int16_t *out = rowsA();
        int64_t count = 0;
        int64_t most =
            std::min<int64_t>(total_ - decoded_, static_cast<int64_t>(rowsASize_)) - kRunSamples;
        Chain a = a_;
        aloneUpTo(a, out, count, most, end);
        a_ = a;
        deliver(out, static_cast<size_t>(count));
        decoded_ += count;
    }

    // Chain A's samples into out[count...] (out[0] the round's first, of
    // index decoded_) until it stands at or past `end` (a bit position) or
    // has the scan's last samples: the tight loop as far as it goes, and the
    // careful path for the sample it stops at; where its rows fill before,
    // they are delivered (deliverRowsOfA).
    void aloneUpTo(Chain &a, int16_t *out, int64_t &count, int64_t &most, uint64_t end) {
        Chain unused;
        int16_t *unusedOut = nullptr;
        while (a.position() < end) {
            if (count > most && !deliverRowsOfA(out, count, most)) break;
            int16_t *to = out + count;
            chainAlone_(data_.origin(), data_.origin(), tables_.lookup, tables_.offsets,
                        tables_.pairs, &places_, phaseOf(decoded_ + count), 0, a, unused, to,
                        unusedOut, end, 0, out + most - pairRoom_, nullptr);
            count = to - out;
            if (a.position() >= end) break;
            if (count > most) continue;
            run(a, out, count, decoded_);
            if (a.failed) failAt(a, count);
        }
    }

    // A's samples so far (`count` of them from `out`, its rows' start),
    // delivered where its rows are full before it has gone where it is
    // going, so that it goes on from their start; `most` is then what they
    // hold again. False where the scan ends within them.
    bool deliverRowsOfA(const int16_t *out, int64_t &count, int64_t &most) {
        if (total_ - decoded_ <= static_cast<int64_t>(rowsASize_)) return false;
        deliverCounted(out, count);
        count = 0;
        most = std::min<int64_t>(total_ - decoded_, static_cast<int64_t>(rowsASize_)) - kRunSamples;
        return true;
    }

    // One block of a walk: B's next boundaries (at most `n`) into
    // boundsB[1...], re-decoded from where it stands, and beside each a
    // sample of the walking chain A (its differences to out[0...], at most
    // `most`, its boundaries into boundsA[1...]), then A alone as far as
    // B's last boundary. The two chains cover about the same bits, and side
    // by side each waits for its own look-ups only; from a boundary they
    // share on they share every later one, so A's going a little past B's
    // last boundary misses none. With `lookupB`, B reads with it. False
    // where A met a code no table has (at its sample state.na).
    bool walkBlock(WalkState &state, const uint32_t *lookupB, int16_t *out, uint64_t *boundsA,
                   uint64_t *boundsB, int64_t most, int64_t n) {
        Chain &b = *state.b;
        refill(data_, b);
        refill(data_, *state.a);
        for (;;) {
            const WalkStop stop =
                walk_(data_.origin(), places_, lookupB, state, out, boundsA, boundsB, most, n);
            if (stop == WalkStop::Limits) break;
            if (stop == WalkStop::B) {
                const int place = lookupB != nullptr ? 0 : state.placeB;
                refill(data_, b);
                nextOf(data_, b, lookupB != nullptr ? lookupB : places_.lookup[place],
                       *places_.table[place]);
                if (b.failed) break;
                boundsB[++state.nb] = b.position();
                state.placeB = places_.wrap[state.placeB + 1];
                if (state.nb >= n) break;
                if (!state.aGoesOn(most)) continue;
            }
            if (!walkerSample(state, out, boundsA)) return false;
        }
        while (boundsA[state.na] < boundsB[state.nb] && state.na < most) {
            if (!walkerSample(state, out, boundsA)) return false;
        }
        return true;
    }

    // The walking chain's next sample by the careful path; false where it
    // met a code no table has.
    bool walkerSample(WalkState &state, int16_t *out, uint64_t *boundsA) {
        Chain &a = *state.a;
        refill(data_, a);
        out[state.na] = static_cast<int16_t>(
            nextOf(data_, a, places_.lookup[state.placeA], *places_.table[state.placeA]));
        if (a.failed) return false;
        boundsA[++state.na] = a.position();
        state.placeA = places_.wrap[state.placeA + 1];
        return true;
    }

    struct Shared {
        bool met = false;
        int64_t i = 0, j = 0;  // the boundary in each list
    };

    // The first boundary two rising lists a[0..na], b[0..nb] share where
    // both chains stand before samples of the same place (their first at
    // places phaseA and phaseB), or with `anyPlace` any they share (every
    // sample of both reads alike whatever its place); `outOfPlace` counts
    // the boundaries in a row shared in the wrong place. With `anyPlace`,
    // two chains that share a boundary share every later one: unless b's
    // last is one of a's, they share none at all, and the lists need no
    // merge (whose every step waits for a load).
    Shared firstShared(const uint64_t *a, int64_t na, const uint64_t *b, int64_t nb, int64_t phaseA,
                       int64_t phaseB, bool anyPlace, int64_t &outOfPlace) const {
        Shared shared;
        if (anyPlace && a[na] >= b[nb] && !std::binary_search(a, a + na + 1, b[nb])) {
            return shared;
        }
        int64_t i = 0, j = 0;
        while (i <= na && j <= nb) {
            const uint64_t x = a[i], y = b[j];
            if (x == y) {
                if (anyPlace || phaseOf(phaseA + i) == phaseOf(phaseB + j)) {
                    shared.met = true;
                    shared.i = i;
                    shared.j = j;
                    return shared;
                }
                ++outOfPlace;
                ++i;
                ++j;
                continue;
            }
            outOfPlace = 0;
            i += x < y;
            j += y < x;
        }
        return shared;
    }

    // A chain started at a guessed bit, with its output and where it stops:
    // B of a round, or C of a round in three chains.
    struct Guess {
        Chain chain;
        int16_t *out;
        int64_t count;
        int64_t most;
        uint64_t stop;
        // Where its current stretch of unbroken decoding began, and its
        // first sample (see roundInTwoChains).
        uint64_t stretchStart;
        int64_t stretchFirst;

        bool going() const { return !chain.failed && chain.position() < stop && count <= most; }
    };

    // One careful run of a guessed chain; a code no table has starts it
    // again at the next byte, before its stop (else it stays failed).
    void guessedRun(Guess &g) {
        runB(g.chain, g.out, g.count);
        const uint64_t again = (g.chain.position() / 8 + 1) * 8;
        if (g.chain.failed && again < g.stop) {
            g.chain = chainAt(data_, again);
            g.stretchStart = again;
            g.stretchFirst = g.count;
        }
    }

    // A guessed chain alone until it stops: the tight loop as far as it
    // goes, the careful path for the sample it stops at.
    void guessedUpTo(Guess &g) {
        Chain unused;
        int16_t *unusedOut = nullptr;
        while (g.going()) {
            int16_t *to = g.out + g.count;
            chainAlone_(data_.origin(), data_.origin(), tables_.lookup, tables_.offsets,
                        tables_.pairs, &places_, phaseOf(g.count), 0, g.chain, unused, to,
                        unusedOut, g.stop, 0, g.out + g.most - pairRoom_, nullptr);
            g.count = to - g.out;
            if (!g.going()) break;
            guessedRun(g);
        }
    }

    // A round's first part: A up to B's start, B up to its stop; in three
    // chains (`c` not null) B up to C's start, C up to the round's end.
    // While all go on, the loop of all; once one has stopped, the loop of
    // two for A and the other, then A alone. Neither passes where it stops:
    // the reads stay inside the data the round was given.
    void chainsUpToB(Chain &a, int16_t *outA, int64_t &countA, int64_t &mostA, uint64_t startB,
                     Guess &b, Guess *c) {
        const uint8_t *origin = data_.origin();
        for (;;) {
            if (countA > mostA && !deliverRowsOfA(outA, countA, mostA)) break;
            // The tight loop takes the chains as far as it can while none
            // meets a sample the look-up does not decode; such a sample is
            // taken below, by the careful path.
            int16_t *toA = outA + countA;
            const int phaseA = phaseOf(decoded_ + countA);
            if (c != nullptr && b.going() && c->going()) {
                int16_t *toB = b.out + b.count;
                int16_t *toC = c->out + c->count;
                threeChainsLoop_(origin, tables_.lookup, tables_.offsets, &places_, phaseA,
                                 phaseOf(b.count), phaseOf(c->count), a, b.chain, c->chain, toA,
                                 toB, toC, startB, b.stop, c->stop, outA + mostA - pairRoom_,
                                 b.out + b.most - pairRoom_, c->out + c->most - pairRoom_);
                b.count = toB - b.out;
                c->count = toC - c->out;
            } else if (b.going() || (c != nullptr && c->going())) {
                Guess &g = b.going() ? b : *c;
                int16_t *toG = g.out + g.count;
                (mergedB_ ? bothChainsMergedB_ : bothChains_)(
                    origin, origin, mergedB_ ? merged_.data() : tables_.lookup,
                    mergedB_ ? mergedOffsets_.data() : tables_.offsets, tables_.pairs, &places_,
                    phaseA, phaseOf(g.count), a, g.chain, toA, toG, startB, g.stop,
                    outA + mostA - pairRoom_, g.out + g.most - pairRoom_);
                g.count = toG - g.out;
            } else {
                Chain unused;
                int16_t *unusedOut = nullptr;
                chainAlone_(origin, origin, tables_.lookup, tables_.offsets, tables_.pairs,
                            &places_, phaseA, 0, a, unused, toA, unusedOut, startB, 0,
                            outA + mostA - pairRoom_, nullptr);
            }
            countA = toA - outA;
            if (a.position() >= startB) break;
            if (countA > mostA) continue;
            run(a, outA, countA, decoded_);
            if (a.failed) failAt(a, countA);
            if (b.going()) guessedRun(b);
            if (c != nullptr && c->going()) guessedRun(*c);
        }
    }

    // B, on from where it stopped, beside C's boundaries from the start of
    // C's last stretch, as A walks beside B's (one table: the first
    // boundary they share is where they meet). B's samples on the way go
    // on in its output. True where they met: C's samples from `walkedC` on
    // are B's next ones.
    bool joinGuesses(Guess &b, const Guess &c, int64_t &walkedC) {
        if (c.stretchStart > b.chain.position()) {
            const uint64_t stop = b.stop;
            b.stop = c.stretchStart;
            guessedUpTo(b);
            b.stop = stop;
        }
        Chain &chain = b.chain;
        if (chain.failed) return false;
        Chain walk = chainAt(data_, c.stretchStart);
        int64_t walked = c.stretchFirst;
        const int64_t walkEnd = std::min<int64_t>(c.count, c.stretchFirst + kMostSamplesToMeet);
        uint64_t boundariesC[kWalkBlock + 1];
        uint64_t boundariesB[kWalkBlockA + 1];
        while (walked < walkEnd) {
            const int64_t n = std::min<int64_t>(kWalkBlock, walkEnd - walked);
            const int64_t mostWalk = std::min<int64_t>(kWalkBlockA, b.most + 1 - b.count);
            if (mostWalk <= 0) return false;
            boundariesC[0] = walk.position();
            boundariesB[0] = chain.position();
            WalkState state{&chain, &walk, phaseOf(b.count),   phaseOf(walked),
                            0,      0,     walkEndByte(b.stop)};
            const bool going =
                walkBlock(state, nullptr, b.out + b.count, boundariesB, boundariesC, mostWalk, n);
            const int64_t nc = state.nb, nb = state.na;
            if (!going) {
                b.count += nb;
                return false;
            }
            const uint64_t reach = boundariesC[nc];
            int64_t outOfPlace = 0;
            const Shared shared = firstShared(boundariesB, nb, boundariesC, nc, b.count, walked,
                                              places_.places == 1, outOfPlace);
            if (shared.met) {
                b.count += shared.i;
                walkedC = walked + shared.j;
                return true;
            }
            b.count += nb;
            walked += nc;
            if (walk.failed || boundariesB[nb] < reach) return false;
        }
        return false;
    }

    // The first part of a round in three chains, then B and C joined into
    // one: on return `b` has B's samples and, where B met C, C's after
    // them, as one chain from B's start to the round's end.
    void roundStartInThreeChains(Chain &a, int16_t *outA, int64_t &countA, int64_t &mostA,
                                 uint64_t startB, uint64_t end, Chain &b, int16_t *outB,
                                 int64_t &countB, int64_t &mostB, uint64_t &stretchStart,
                                 int64_t &stretchFirst) {
        const uint64_t startC = startB + thirdRound() * 8;
        Guess gb{b, outB, 0, mostB, startC, startB, 0};
        Guess gc{chainAt(data_, startC),
                 outB + kRowsBSize,
                 0,
                 static_cast<int64_t>(kRowsCSize) - kRunSamples,
                 end,
                 startC,
                 0};
        chainsUpToB(a, outA, countA, mostA, startB, gb, &gc);
        guessedUpTo(gb);
        guessedUpTo(gc);
        // B goes to C's boundaries in its own rows (which hold C's samples
        // where they meet); past the join, B's rows run on into C's.
        gb.stop = end;
        const int64_t mostOfBoth = static_cast<int64_t>(kRowsBSize + kRowsCSize) - kRunSamples;
        int64_t walkedC = 0;
        if (!gb.chain.failed && joinGuesses(gb, gc, walkedC)) {
            const int64_t fromC = gc.count - walkedC;
            std::memmove(gb.out + gb.count, gc.out + walkedC,
                         static_cast<size_t>(fromC) * sizeof *gb.out);
            gb.count += fromC;
            gb.chain = gc.chain;
            gb.most = mostOfBoth;
        } else {
            // B decodes C's part itself, over C's samples.
            gb.most = mostOfBoth;
            guessedUpTo(gb);
        }
        b = gb.chain;
        countB = gb.count;
        mostB = gb.most;
        stretchStart = gb.stretchStart;
        stretchFirst = gb.stretchFirst;
    }

    // A round in two chains (or three, see roundStartInThreeChains); false
    // when they did not meet (A then decoded the round alone).
    bool roundInTwoChains() {
        Chain a = a_;
        const uint64_t startA = a.position();
        // B reading with the codes all places share (mergedB_) goes on in
        // two chains: the loop of three reads each chain with the places'
        // own tables.
        const bool threeChains = threeChains_ && !mergedB_;
        const uint64_t startB = (startA / 8 + (threeChains ? thirdRound() : halfRound_)) * 8;
        const uint64_t endB = (startA / 8 + 2 * halfRound_) * 8;
        Chain b = chainAt(data_, startB);
        int16_t *outA = rowsA();
        int16_t *outB = rowsB();
        // Room for a run more than either chain can decode in a round (a
        // sample takes a bit at least).
        int64_t mostA =
            std::min<int64_t>(total_ - decoded_, static_cast<int64_t>(rowsASize_)) - kRunSamples;
        int64_t mostB = static_cast<int64_t>(kRowsBSize) - kRunSamples;
        int64_t countA = 0, countB = 0;
        // Where B's current stretch of unbroken decoding began, and its
        // first sample. A code no table has, met before B falls into step
        // with the true boundaries, says nothing of the data: B starts
        // again at the next byte.
        uint64_t stretchStart = startB;
        int64_t stretchFirst = 0;
        if (threeChains) {
            roundStartInThreeChains(a, outA, countA, mostA, startB, endB, b, outB, countB, mostB,
                                    stretchStart, stretchFirst);
        } else {
            Guess guessB{b, outB, 0, mostB, endB, startB, 0};
            chainsUpToB(a, outA, countA, mostA, startB, guessB, nullptr);
            b = guessB.chain;
            countB = guessB.count;
            stretchStart = guessB.stretchStart;
            stretchFirst = guessB.stretchFirst;
        }
        // B's boundaries from the start of its last stretch, walked again
        // beside A's: where they stand on the same bit, both decode alike
        // from there on. A's samples on the way are true ones. B's first few
        // dozen samples usually reach that point; where the codes hardly
        // vary in length they may never. A block at a time: B's next
        // boundaries with A's samples beside them (walkBlock), then the
        // first they share (firstShared).
        // Where B started again further on, A first goes there in the tight
        // loop: the walk takes only a few blocks of A's samples, and from
        // so far behind would never reach B's boundaries.
        if (stretchStart > a.position()) aloneUpTo(a, outA, countA, mostA, stretchStart);
        Chain walk = chainAt(data_, stretchStart);
        int64_t walked = stretchFirst;
        const int64_t walkEnd = std::min<int64_t>(countB, stretchFirst + kMostSamplesToMeet);
        bool met = false;
        uint64_t boundariesB[kWalkBlock + 1];
        uint64_t boundariesA[kWalkBlockA + 1];
        // Boundaries in a row at which B keeps step with A in the wrong
        // place.
        int64_t outOfPlace = 0;
        while (walked < walkEnd && outOfPlace <= kMostOutOfPlace) {
            const int64_t n = std::min<int64_t>(kWalkBlock, walkEnd - walked);
            boundariesB[0] = walk.position();
            boundariesA[0] = a.position();
            // Where A's rows are full, they are delivered; at the scan's end
            // A can walk no further.
            if (mostA + 1 - countA < kWalkBlockA && !deliverRowsOfA(outA, countA, mostA) &&
                mostA + 1 - countA <= 0) {
                break;
            }
            const int64_t mostWalkA = std::min<int64_t>(kWalkBlockA, mostA + 1 - countA);
            WalkState state{&a, &walk, phaseOf(decoded_ + countA), phaseOf(walked),
                            0,  0,     walkEndByte(endB)};
            if (!walkBlock(state, mergedB_ ? merged_.data() : nullptr, outA + countA, boundariesA,
                           boundariesB, mostWalkA, n)) {
                failAt(a, countA + state.na);
            }
            const int64_t nb = state.nb, na = state.na;
            const uint64_t reach = boundariesB[nb];
            // With a table per place, the two must also stand before
            // samples of the same place: B may have guessed its first
            // sample's place wrong and still keep step with A's codes.
            const Shared shared =
                firstShared(boundariesA, na, boundariesB, nb, phaseOf(decoded_ + countA),
                            phaseOf(walked), places_.places == 1 || mergedB_, outOfPlace);
            met = shared.met;
            if (met) {
                // A's samples past the boundary they share are B's too.
                countA += shared.i;
                walked += shared.j;
                a = chainAt(data_, boundariesA[shared.i]);
                break;
            }
            countA += na;
            walked += nb;
            if (walk.failed || boundariesA[na] < reach) break;
        }
        deliver(outA, static_cast<size_t>(countA));
        decoded_ += countA;
        a_ = a;
        if (mergedB_) mergedMisses_ = met ? 0 : mergedMisses_ + 1;
        if (!met) {
            // B kept step with A in the wrong place for a long stretch: the
            // places' tables read most codes alike, and later rounds' B
            // reads with the codes they share (see mergedB_). Where B then
            // misses A twice in a row, the codes they do not share are too
            // common: B goes back to the places' own tables.
            if (mergedMisses_ == kMergedMissesBeforeOwnTables) {
                mergedB_ = false;
                mergedMisses_ = 0;
            } else if (outOfPlace > kMostOutOfPlace && !mergedB_ &&
                       mergedTries_ < kMostMergedTries) {
                takeSharedCodesForB();
            }
            // No boundary in common: A's samples stand, and A finishes the
            // round alone.
            roundAlone(endB);
            return false;
        }
        while (b.position() < endB && countB <= mostB && !b.failed) runB(b, outB, countB);
        const bool stoppedShort = b.failed;
        if (stoppedShort && !mergedB_) {
            // B met A and then found a code no table has: A, on the same
            // path, goes there itself and fails as the one-chain decoder does.
            roundAlone(endB);
            return true;
        }
        // B's samples from the boundary they share; no more than the scan
        // has.
        const int64_t from = walked;
        const int64_t fromB = std::min<int64_t>(countB - from, total_ - decoded_);
        deliver(outB + from, static_cast<size_t>(fromB));
        decoded_ += fromB;
        a_ = b;
        a_.failed = false;
        // Samples past the most this decode takes were left out: the chain
        // stands beyond the last one taken.
        if (fromB < countB - from) beyondLastTaken_ = true;
        // Reading with the shared codes, B stopped before a code they do
        // not share: A goes on from there alone.
        if (stoppedShort) roundAlone(endB);
        return true;
    }

    // B's next kRunSamples differences, as run gives them; with mergedB_,
    // from the codes the places share, stopping (as failed) before a sample
    // they do not decode on its own.
    ZIRCONV_HOT void runB(Chain &b, int16_t *out, int64_t &count) {
        if (!mergedB_) {
            run(b, out, count, 0);
            return;
        }
        refill(data_, b);
        for (int k = 0; k < kRunSamples; ++k) {
            const uint32_t entry = merged_[b.buffer >> (64 - kDifferenceLookupBits)];
            if (lookupTotalBits(entry) == 0) {
                b.failed = true;
                return;
            }
            const uint32_t codeAndExtra = static_cast<uint32_t>(b.buffer >> ((0u - entry) & 63));
            b.buffer <<= entry & 63;
            b.count -= entry;
            out[count++] =
                static_cast<int16_t>(static_cast<int32_t>(codeAndExtra) + lookupOffset(entry));
        }
    }

    // From now on B reads every sample with the codes all places' tables
    // share, and stops before any other (see mergedB_). Not where they
    // share less than seven eighths of the look-up's entries the first
    // place's table decodes on its own.
    void takeSharedCodesForB() {
        merged_.assign(kDifferenceLookupEntries, 0);
        mergedOffsets_.assign(kDifferenceLookupEntries, 0);
        int shared = 0, own = 0;
        for (int index = 0; index < kDifferenceLookupEntries; ++index) {
            const uint32_t entry = places_.lookup[0][index];
            if (lookupTotalBits(entry) == 0) continue;
            ++own;
            bool alike = true;
            for (int place = 1; place < places_.places; ++place) {
                alike = alike && places_.lookup[place][index] == entry;
            }
            if (!alike) continue;
            ++shared;
            merged_[static_cast<size_t>(index)] = entry;
            mergedOffsets_[static_cast<size_t>(index)] = lookupOffset(entry);
        }
        mergedB_ = shared * 8 >= own * kLeastSharedEighths;
        mergedTries_ += mergedB_;
    }

    // Differences in scan order: every row they complete is reconstructed
    // and delivered; the start of a row they do not complete waits.
    // A band after the first keeps them as they are.
    void deliver(const int16_t *d, size_t n) {
        if (own_ != nullptr) {
            Band &own = *own_;
            n = std::min(n, own.differences.size() - own.kept);
            own.differences.write(own.kept, d, n);
            own.kept += n;
            return;
        }
        const size_t width = static_cast<size_t>(width_);
        if (partialCount_ > 0) {
            const size_t take = std::min(n, width - partialCount_);
            std::memcpy(partial_.data() + partialCount_, d, take * sizeof *d);
            partialCount_ += take;
            d += take;
            n -= take;
            if (partialCount_ < width) return;
            deliverRow(partial_.data());
            partialCount_ = 0;
        }
        if (reconstructTwoRows_ != nullptr && ctx_.info.rowsWritten > 0) {
            for (; n >= 2 * width; d += 2 * width, n -= 2 * width) deliverTwoRows(d);
        }
        for (; n >= width; d += width, n -= width) deliverRow(d);
        std::memcpy(partial_.data(), d, n * sizeof *d);
        partialCount_ = n;
    }

    void deliverRow(const int16_t *d) {
        const int32_t row = ctx_.info.rowsWritten;
        if (progress_ != nullptr && row > 0) {
            progress_->at(static_cast<uint64_t>(row), static_cast<uint64_t>(ctx_.info.height));
        }
        reconstructRow_(d, width_, base_, current_, row == 0 ? nullptr : previous_);
        emitRow(ctx_, current_);
        std::swap(previous_, current_);
    }

    // Two rows below the first, with the same progress and rows as two
    // calls of deliverRow. The second goes to the spare row, which then
    // holds the row above the next; the two others are free.
    void deliverTwoRows(const int16_t *d) {
        if (spare_ == nullptr) {
            spareRow_.resize(static_cast<size_t>(width_));
            spare_ = spareRow_.data();
        }
        const int32_t row = ctx_.info.rowsWritten;
        const uint64_t height = static_cast<uint64_t>(ctx_.info.height);
        if (progress_ != nullptr) progress_->at(static_cast<uint64_t>(row), height);
        reconstructTwoRows_(d, d + width_, width_, base_, current_, spare_, previous_);
        emitRow(ctx_, current_);
        if (progress_ != nullptr) progress_->at(static_cast<uint64_t>(row) + 1, height);
        emitRow(ctx_, spare_);
        uint16_t *const free = previous_;
        previous_ = spare_;
        spare_ = free;
    }

    // A code no table has, at chain A's sample `count` of the round: the rows
    // before its row are delivered, and the decode fails as the one-chain
    // decoder does there. The data goes on past every round, so all of it
    // was data.
    [[noreturn]] void failAt(const Chain &a, int64_t count) {
        a_ = a;
        fail(count);
    }
    // The differences of the bands after the first, delivered once the
    // bands have ended, their whole rows on two threads where the output
    // allows (see rowsTakenOnTwoThreads): a pass down the rows' first group
    // (column 0 of one component) gives each row what lies above its first
    // samples, and from there each row is a running sum of its own
    // (later_rows).
    void deliverTaken(const int16_t *d, int64_t n) {
        const int64_t width = width_;
        if (!rowsTakenOnTwoThreads(ctx_)) {
            deliverCounted(d, n);
            return;
        }
        // The rest of the row begun.
        const int64_t head = partialCount_ > 0
                                 ? std::min<int64_t>(n, width - static_cast<int64_t>(partialCount_))
                                 : 0;
        deliverCounted(d, head);
        d += head;
        n -= head;
        const int64_t rows = n / width;
        const int32_t firstRow = ctx_.info.rowsWritten;
        if (rows < kLeastRowsInParallel || partialCount_ != 0 || firstRow == 0) {
            deliverCounted(d, n);
            return;
        }
        rowsOfRunningSums(ctx_, LaterRows{d, rows, firstRow, width_, base_, previous_, progress_});
        ctx_.info.rowsWritten += static_cast<int32_t>(rows);
        decoded_ += rows * width;
        deliverCounted(d + rows * width, n - rows * width);
    }

    // Differences [from, from + n) of a band after the first.
    void deliverTakenOf(const Band &band, int64_t from, int64_t n) {
        band.differences.read(
            static_cast<size_t>(from), static_cast<size_t>(n),
            [&](const int16_t *d, size_t count) { deliverTaken(d, static_cast<int64_t>(count)); });
    }

    // Differences a band wrote on another core a while before (see
    // followMetBand), a row at a time, each row two rows ahead fetched into
    // the cache as it goes: the processor's own prefetching left the rebuild
    // of an RGB photograph's rows from them at 0.585 ns a sample, and this at
    // 0.554 (two threads 2 % faster in all). Not where rows of one component
    // are taken two at a time: whole rows only there, and one row or two at
    // a time, fetched ahead or not, it was 1 to 2 % slower.
    void deliverFetchingAhead(const int16_t *d, size_t n) {
        if (reconstructTwoRows_ != nullptr) {
            deliverCounted(d, static_cast<int64_t>(n));
            return;
        }
        const size_t width = static_cast<size_t>(width_);
        for (size_t at = 0; at < n;) {
            // Up to the end of the current row.
            const size_t count = std::min(width - static_cast<size_t>(decoded_ % width_), n - at);
            const size_t ahead = std::min(n, at + 3 * width);
            for (size_t line = at + 2 * width; line < ahead; line += 32) {
                __builtin_prefetch(d + line);
            }
            deliverCounted(d + at, static_cast<int64_t>(count));
            at += count;
        }
    }

    void deliverCounted(const int16_t *d, int64_t n) {
        deliver(d, static_cast<size_t>(n));
        decoded_ += n;
    }

    // A band after the first just stops there: the first band, coming
    // that way, fails itself.
    [[noreturn]] void fail(int64_t count) {
        if (own_ != nullptr) throw BandStopped();
        deliver(rowsA(), static_cast<size_t>(count));
        errorHook("Corrupt JPEG data: bad Huffman code");
    }

    // The usual decoder goes on from the next row, at A's place in the
    // caller's block.
    void handOver() {
        const uint64_t position = a_.position();
        const size_t offset = bandRaw_ + data_.rawOffsetOf(position / 8);
        if (input_.fromStream()) {
            input_.handBack(ctx_, offset);
        } else {
            ctx_.inputPos = scanRawStart_ + static_cast<int32_t>(offset);
            ctx_.clearEnd = ctx_.inputPos;  // the clear stretch is looked for anew
        }
        startBits(ctx_);
        const int skip = static_cast<int>(position % 8);
        if (skip != 0) {
            refillBits(ctx_, ctx_.bits);
            consumeBits(ctx_.bits, skip);
        }
        // The rows delivered leave the last in previous_.
        if (previous_ != ctx_.mcuROW1.get() && previous_ != ctx_.mcuROW2.get()) {
            std::copy(previous_, previous_ + width_, ctx_.mcuROW1.get());
            previous_ = ctx_.mcuROW1.get();
        }
        if (ctx_.mcuROW1.get() != previous_) std::swap(ctx_.mcuROW1, ctx_.mcuROW2);
    }

    DecoderContext &ctx_;
    const ScanTables &tables_;
    PlaceTables places_;
    // The scan's data from its start to the end of the caller's block, and
    // the byte of it where data_ starts.
    const uint8_t *raw_;
    size_t rawSize_;
    size_t bandRaw_;
    RawInput input_;  // from bandRaw_ on
    CleanData data_;
    int32_t scanRawStart_;  // where raw_ lies in the input
    int32_t width_;
    int64_t total_;
    // The longest half round the scan takes, this round's, and the bits and
    // samples of the rounds so far (see halfRoundNow).
    uint64_t longestHalfRound_;
    uint64_t halfRound_ = kLeastHalfRoundBytes;
    uint64_t bitsSeen_ = 0;
    int64_t samplesSeen_ = 0;
    int32_t base_;
    RowReconstructor reconstructRow_;
    TwoRowReconstructor reconstructTwoRows_;
    ProgressReport *progress_;
    Band *own_;                // a band after the first: where its results go
    Place *place_;             // where it shows its place, while on a thread
    Band *next_ = nullptr;     // the band this one tries to meet
    Band *metBand_ = nullptr;  // the band it met
    // The next band's start in this band's destuffed data, in bits, once
    // this band's window has reached it.
    uint64_t nextShift_ = 0;
    bool nextShiftKnown_ = false;
    int64_t metAt_ = -1;      // decoded_ where it met it
    int64_t nextIndex_ = -1;  // the next band's record of that boundary
    Checkpoint meetPoint_;
    // The first band: how far it has taken the differences of the band it
    // met (their index there), and the last true boundary there it knows of,
    // at or past that and within the scan: its differences before it are
    // kept.
    int64_t takenFrom_ = -1;
    Checkpoint takenResume_;
    bool beyondLastTaken_ = false;
    int16_t *rowsA() {
        return rows_.data();
    }
    int16_t *rowsB() {
        return rows_.data() + rowsASize_;
    }
    // A round in three chains (one table for every sample, one sample a
    // look-up) takes the same data in three parts: B starts a third of it
    // after A, C two thirds.
    uint64_t thirdRound() const {
        return 2 * halfRound_ / 3;
    }
    size_t rowsASize_;
    // B's half of a round of kLeastHalfRoundBytes (a sample takes a bit at
    // least); in three chains, C's third right after it.
    static constexpr size_t kRowsBSize = kLeastHalfRoundBytes * 8 + 64;
    static constexpr size_t kRowsCSize = 2 * kLeastHalfRoundBytes / 3 * 8 + 64;
    platform::ScratchArray<int16_t> rows_;
    uint16_t *previous_;
    uint16_t *current_;
    // The row the second of two rows taken at once goes to; previous_ may
    // point here after it, until the one-chain decoder takes over.
    std::vector<uint16_t> spareRow_;
    uint16_t *spare_ = nullptr;
    Chain a_;
    int64_t decoded_ = 0;
    std::vector<int16_t> partial_;
    size_t partialCount_ = 0;
    // The tight loop of the scan's look-ups, and the room a run may take
    // beyond its usual kRunSamples.
    BothChains bothChains_ = bothChainsForThisProcessor(tables_.pairs != nullptr, places_.places);
    BothChains chainAlone_ = chainAloneForThisProcessor(tables_.pairs != nullptr, places_.places);
    // The walk's loop of both chains.
    WalkBoth walk_ = walkForThisProcessor();
    // Rounds in three chains, where every sample takes one table and one
    // look-up gives one sample, and the loop of three.
    const bool threeChains_ =
        tables_.pairs == nullptr && (places_.places == 1 || places_.places == kRunSamples);
    ThreeChains threeChainsLoop_ = threeChainsForThisProcessor(places_.places > 1);
    // A scan with a table per place, whose tables read most codes alike: B,
    // started at a guessed bit, keeps step with A in the wrong place as
    // readily as in the right one, and never meets it in the right one. So
    // once a round shows that, B reads every sample with the codes all
    // places' tables share (merged_, and their offsets apart for the tight
    // loop), whatever its place:
    // such a sample decodes alike in any place, so B's samples are the true
    // ones from wherever it keeps step with A, in any place. At a code they
    // do not share, B starts again at the next byte (before it meets A) or
    // hands over to A (after).
    bool mergedB_ = false;
    int mergedMisses_ = 0;  // rounds in a row B so missed A
    int mergedTries_ = 0;   // times B has taken them
    std::vector<uint32_t> merged_;
    std::vector<int32_t> mergedOffsets_;
    BothChains bothChainsMergedB_ = bothChainsForThisProcessor(false, places_.places, true);
    int64_t pairRoom_ = tables_.pairs != nullptr ? kRunSamples : 0;
};

}  // namespace

bool chainsMayTake(const DecoderContext &ctx, const ScanTables &tables) {
    const LosslessImageInfo &info = ctx.info;
    // Rows of one component, or of groups of several (a group of samples
    // at a time, each place with its table: see PlaceTables).
    const bool rowsTaken = ctx.layout != RowLayout::Single || info.scanComponentCount == 1;
    return !ctx.target.oneChain && info.PSV <= 7 && !ctx.halfWidth && rowsTaken &&
           (tables.pairs == nullptr || info.PSV == 1);
}

bool twoChainsSuit(const DecoderContext &ctx, const ScanTables &tables) {
    const LosslessImageInfo &info = ctx.info;
    return chainsMayTake(ctx, tables) && info.restartRows == 0 && ctx.memory == nullptr &&
           ctx.bits.held() == 0 && int64_t{rowSamplesOf(ctx)} * info.height >= kLeastSamples;
}

// The parts on the threads and the bands started within their rest (see
// helpWithTheRest), for the threads to share.
struct LaterStarts {
    std::mutex lock;
    std::vector<Place *> places;
    std::vector<Band *> bands;  // every band after the first
    std::vector<std::unique_ptr<Band>> started;
    int startsLeft = 0;

    // The differences the bands may still keep, within one image of
    // samples (and their first records): what bands that have ended kept,
    // the room of those that go on.
    int64_t roomLeft(int64_t samples) {
        int64_t taken = 0;
        for (Band *band : bands) {
            std::lock_guard<std::mutex> hold(band->place.lock);
            taken += band->place.ended ? static_cast<int64_t>(band->kept) : band->room;
        }
        return samples + 2 * kBandBoundaries - taken;
    }

    // A band halfway (or as far as the part's share says) through the rest
    // of the part with most left (`part`), kept here, not yet offered to
    // it; null where no part has enough left, the room is spent or so are
    // the starts.
    Band *startWithinTheRest(const uint8_t *raw, int64_t samples, Place *&part) {
        std::lock_guard<std::mutex> hold(lock);
        if (startsLeft == 0) return nullptr;
        part = nullptr;
        size_t from = 0;
        size_t to = 0;
        int64_t done = 0;
        Band *meets = nullptr;
        double share = 0.5;
        BandDifferences *donor = nullptr;
        for (Place *place : places) {
            std::lock_guard<std::mutex> holdPlace(place->lock);
            if (place->ended || place->offered != nullptr ||
                place->end < place->raw + kLeastBytesToShare ||
                (part != nullptr && place->end - place->raw <= to - from)) {
                continue;
            }
            part = place;
            from = place->raw;
            to = place->end;
            done = place->done;
            meets = place->next;
            share = place->share;
            donor = place->donor;
        }
        if (part == nullptr) return nullptr;
        // Room for every sample after those the part has decoded (those of
        // a later band lie further on still), as far as the memory of one
        // image goes: a band fills what it decodes, and bands do not overlap.
        const int64_t room = std::min(samples - done + kBandBoundaries, roomLeft(samples));
        size_t start = from + static_cast<size_t>(static_cast<double>(to - from) * share);
        while (start < to && raw[start - 1] == 0xFF) ++start;
        if (room < 4 * kBandBoundaries || start >= to) return nullptr;
        --startsLeft;
        auto band = std::make_unique<Band>();
        band->rawStart = start;
        band->startedLater = true;
        band->meets = meets;
        band->room = room;
        band->donor = donor;
        band->place.startAt(start, to, meets);
        places.push_back(&band->place);
        bands.push_back(band.get());
        started.push_back(std::move(band));
        return started.back().get();
    }
};

void decodeScanInTwoChains(DecoderContext &ctx, const ScanTables &tables,
                           ProgressReport *progress) {
    const int64_t samples = int64_t{rowSamplesOf(ctx)} * ctx.info.height;
    const size_t threads = threadsToUse(ctx.target.threads);
    const bool inPlace = inputInPlace(ctx);
    TwoChainDecode decode(ctx, tables, progress);
    if (threads < 2 || samples < kLeastSamplesForBands || !inPlace) {
        decode.run();
        return;
    }
    // The bands' starts, spread over the rest of the caller's block (the
    // scan's data and what little follows it), none right after a 0xFF, so
    // that none starts on a stuffed byte.
    const uint8_t *raw = ctx.input + ctx.inputPos;
    const size_t rawSize = static_cast<size_t>(ctx.inputEnd - ctx.inputPos);
    std::vector<std::unique_ptr<Band>> bands;
    size_t previous = 0;
    const double firstShare =
        firstBandShare(8 * static_cast<double>(rawSize) / static_cast<double>(samples),
                       ctx.info.precision, ctx.info.PSV, samples);
    for (size_t k = 1; k < threads; ++k) {
        const double share =
            firstShare + (1 - firstShare) * static_cast<double>(k - 1) / (threads - 1);
        size_t start =
            std::max<size_t>(1, static_cast<size_t>(share * static_cast<double>(rawSize)));
        while (start < rawSize && raw[start - 1] == 0xFF) ++start;
        if (start <= previous || start >= rawSize) break;
        auto band = std::make_unique<Band>();
        band->rawStart = start;
        bands.push_back(std::move(band));
        previous = start;
    }
    if (bands.empty()) {
        decode.run();
        return;
    }
    // A band keeps its share of the image's differences, as 16 bits each,
    // and room for a share half as large again where the entropy is
    // uneven (a band that fills its room ends there; the first band decodes
    // on from it): together, no more than one more image of samples.
    const double laterShare = (1 - firstShare) / static_cast<double>(bands.size());
    const int64_t most =
        std::min<int64_t>(samples / static_cast<int64_t>(bands.size()),
                          static_cast<int64_t>(1.4 * laterShare * static_cast<double>(samples))) +
        kBandBoundaries;
    std::vector<std::unique_ptr<TwoChainDecode>> bandDecodes;
    LaterStarts later;
    const bool followed = !TwoChainDecode::rowsTakenOnTwoThreads(ctx);
    later.startsLeft = 2 * static_cast<int>(bands.size()) + (followed ? kMostHandOvers : 0);
    Place firstPlace;
    firstPlace.startAt(0, bands[0]->rawStart, bands[0].get());
    // A band started within the first band's rest is followed as the first
    // band follows the second: the first band's share of that rest is its
    // share of the data.
    if (followed) firstPlace.share = firstShare;
    later.places.push_back(&firstPlace);
    decode.meetBand(bands[0].get());
    decode.showPlaceIn(&firstPlace);
    for (size_t k = 0; k < bands.size(); ++k) {
        Band *next = k + 1 < bands.size() ? bands[k + 1].get() : nullptr;
        bands[k]->place.startAt(bands[k]->rawStart, next != nullptr ? next->rawStart : rawSize,
                                next);
        later.places.push_back(&bands[k]->place);
        later.bands.push_back(bands[k].get());
        bands[k]->room = most;
        bandDecodes.push_back(std::make_unique<TwoChainDecode>(ctx, tables, *bands[k], most));
        if (next != nullptr) bandDecodes.back()->meetBand(next);
    }
    // A thread done with its own part takes half the rest of the part with
    // most left (of the first band's rest, where it follows the bands, the
    // first band's share), as a band started there, which that part meets
    // as the first band meets the second; and so on while a part has enough
    // left.
    // Shares cut ahead of time miss by a few per cent either way (the
    // processors, the data's entropy along the image), and by milliseconds
    // where a thread starts late: this takes up most of it.
    const auto helpWithTheRest = [&] {
        for (;;) {
            Place *part = nullptr;
            Band *started = later.startWithinTheRest(raw, samples, part);
            if (started == nullptr) return;
            std::unique_ptr<TwoChainDecode> bandDecode;
            try {
                bandDecode = std::make_unique<TwoChainDecode>(ctx, tables, *started, started->room);
            } catch (const std::bad_alloc &) {
                endPlace(started->place);
                return;
            }
            if (started->meets != nullptr) bandDecode->meetBand(started->meets);
            {
                std::lock_guard<std::mutex> hold(part->lock);
                if (part->ended || part->offered != nullptr) {
                    started->cancelled.store(true, std::memory_order_relaxed);
                } else {
                    part->offered = started;
                }
            }
            bandDecode->runBand();
        }
    };
    ThreadTeam::run(bands.size() + 1, [&](size_t part) {
        if (part > 0) {
            bandDecodes[part - 1]->runBand();
        } else {
            try {
                decode.decodeBand();
                endPlace(firstPlace);
                // Where the later rows are rebuilt on this thread alone, the
                // rows of the band it met are rebuilt here as that band
                // goes, and where this thread catches up with it, it goes on
                // in the band's stead.
                while (followed && decode.metBand() != nullptr && decode.followMetBand()) {
                    decode.takeOverStoppedBand();
                    endPlace(firstPlace);
                }
            } catch (...) {
                endPlace(firstPlace);
                std::lock_guard<std::mutex> hold(later.lock);
                later.startsLeft = 0;
                for (auto &band : bands) band->cancelled.store(true, std::memory_order_relaxed);
                for (auto &band : later.started) {
                    band->cancelled.store(true, std::memory_order_relaxed);
                }
                throw;
            }
            // Where it did not meet the next band, it decoded the rest.
            if (decode.metBand() == nullptr) return;
        }
        helpWithTheRest();
    });
    bandDecodes.clear();
    // The bands the first met, one after the other.
    std::vector<Band *> chain;
    for (Band *band = decode.metBand(); band != nullptr; band = band->met) chain.push_back(band);
    decode.takeOverBands(chain);
}

}  // namespace zirconv::lossless
