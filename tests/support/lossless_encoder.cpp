/*
 * Encodes an image as a lossless JPEG stream in memory. The image is checked, its components are
 * arranged into scans and given Huffman table ids, and then the scans are walked twice. The first
 * walk counts difference categories, from which tables are built when none were handed in; the
 * second writes the codes after the headers. Both walks use the same walker, so the counted
 * categories are the ones later coded. Header bytes and entropy-coded bits go to one shared
 * vector, which means pending bits must be padded out before a marker is written. Unusable input
 * throws std::invalid_argument.
 */
#include "support/lossless_encoder.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace zirconv_test {

namespace {

// Being noreturn, this can end the default case of predict without a return value after it.
[[noreturn]] void refuse(const std::string &why) {
    throw std::invalid_argument(why);
}

// --- Output bytes -----------------------------------------------------------

class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t> &out) : out_(out) {}
    void byte(int value) { out_.push_back(static_cast<uint8_t>(value)); }
    void word(int value) {
        // High byte first, as JPEG stores its words. byte() keeps only the low 8 bits, so a value
        // above 65535 would lose its top bits silently; callers check ranges beforehand where it
        // matters.
        byte(value >> 8);
        byte(value & 0xFF);
    }
    void marker(int code) {
        byte(0xFF);
        byte(code);
    }

private:
    std::vector<uint8_t> &out_;
};

// Entropy-coded data, most significant bit first. Every 0xFF data byte is
// followed by a stuffed 0x00 so that it cannot be taken for a marker.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t> &out) : out_(out) {}

    // Writes the low count bits of value and ignores higher ones; a count of 0 writes nothing. Up
    // to 7 bits stay pending between calls, so codes run across byte boundaries.
    void put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            pending_ = static_cast<uint8_t>((pending_ << 1) | ((value >> i) & 1u));
            if (++pendingCount_ == 8) emitPending();
        }
    }

    // Completes the last byte with one bits, as the end of a scan or of a
    // restart interval requires.
    void padWithOnes() {
        while (pendingCount_ != 0) put(1, 1);
    }

private:
    void emitPending() {
        out_.push_back(pending_);
        // Padding passes through here too, so a last byte filled up to 0xFF is stuffed like any
        // other.
        if (pending_ == 0xFF) out_.push_back(0x00);
        pending_ = 0;
        pendingCount_ = 0;
    }

    std::vector<uint8_t> &out_;
    uint8_t pending_ = 0;
    int pendingCount_ = 0;
};

// --- Differences ------------------------------------------------------------

// The difference is taken modulo 2^16 and represented in -32767..32768.
int32_t wrapDifference(int32_t sample, int32_t prediction) {
    // The mask keeps the result modulo 2^16 even for large distances: sample 0 with prediction
    // 65535 gives 1, and sample 0 with prediction 1 gives 65535, which the next line turns into
    // -1.
    int32_t d = (sample - prediction) & 0xFFFF;
    return d > 32768 ? d - 65536 : d;
}

// The category is the number of bits in the magnitude: 0 gives 0, 1 gives 1, and both 5 and -5
// give 3. Category 16 belongs to 32768 alone, because the most negative wrapped difference,
// -32767, needs 15 bits.
int categoryOf(int32_t difference) {
    if (difference == 32768) return 16;
    uint32_t magnitude = static_cast<uint32_t>(difference < 0 ? -difference : difference);
    int category = 0;
    while (magnitude >> category) ++category;
    return category;
}

// The bits after the code: the difference itself when positive, its one's
// complement (difference - 1 in the low bits) when negative. Category 16
// carries no bits.
uint32_t extraBitsOf(int32_t difference, int category) {
    if (category == 0 || category == 16) return 0;
    if (difference > 0) return static_cast<uint32_t>(difference);
    // For -5 in category 3 this is -5 + 8 - 1 = 2, written 010, while +5 is written 101. The
    // leading bit therefore tells a decoder the sign.
    return static_cast<uint32_t>(difference + (1 << category) - 1);
}

// ra is the sample to the left, rb the one above and rc the one above left. With ra 10, rb 3 and
// rc 6, selector 5 gives 10 + (-3 >> 1) = 8, where a division would give 9. The result may leave
// the sample range; wrapDifference absorbs that.
int32_t predict(int psv, int32_t ra, int32_t rb, int32_t rc) {
    // Samples are unsigned; halving rounds toward minus infinity, as an
    // arithmetic shift of the signed sum does.
    switch (psv) {
        case 0:
            return 0;
        case 1:
            return ra;
        case 2:
            return rb;
        case 3:
            return rc;
        case 4:
            return ra + rb - rc;
        case 5:
            return ra + ((rb - rc) >> 1);
        case 6:
            return rb + ((ra - rc) >> 1);
        case 7:
            return (ra + rb) >> 1;
        default:
            refuse("PSV " + std::to_string(psv) + " has no predictor");
    }
}

// --- Scans ------------------------------------------------------------------

struct ScanPlan {
    std::vector<size_t> components;  // frame component indices, in scan order
    bool interleaved = false;
    // In a scan of a single component an MCU is one sample, so this equals the plane's width.
    int mcusPerLine = 0;
    int restartInterval = 0;  // MCUs between RSTn; 0 for none
};

// One component of a scan as the coder sees it: its samples reduced by the
// point transform, on a grid padded to whole MCUs by repeating the last
// column (only interleaved scans pad).
class CodedPlane {
public:
    CodedPlane(const LosslessPlane &plane, int codedWidth, int pointTransform)
        : plane_(plane), codedWidth_(codedWidth), pt_(pointTransform) {}

    int codedWidth() const { return codedWidth_; }
    int32_t sample(int x, int y) const {
        // A plane 5 samples wide, coded as 3 MCUs of 2 samples, is asked for column 5 and answers
        // with column 4.
        int column = std::min(x, plane_.width - 1);
        return plane_.at(column, y) >> pt_;
    }

private:
    const LosslessPlane &plane_;
    int codedWidth_;
    int pt_;
};

// Visits every sample of a scan in coding order with its difference, and
// reports where each restart interval after the first begins.
class ScanWalker {
public:
    // The walker keeps references to its arguments and to the image's planes, so they must outlive
    // it. planes_ follows the order of plan.components, which lets one slot number index both.
    ScanWalker(const LosslessImage &image, const ScanPlan &plan, const EncodeOptions &options)
        : image_(image), plan_(plan), options_(options) {
        for (size_t c : plan.components) {
            const LosslessPlane &plane = image.components[c];
            int codedWidth = plan.interleaved ? plan.mcusPerLine * plane.h : plane.width;
            planes_.emplace_back(plane, codedWidth, options.pointTransform);
        }
        int reducedPrecision = image.precision - options.pointTransform;
        // The first sample has no neighbour, so it is predicted as half the reduced range:
        // precision 8 gives 128, and with a point transform of 2 it gives 32. When the transform
        // shifts out the whole precision, the base is 0.
        leadBase_ = reducedPrecision > 0 ? (1 << (reducedPrecision - 1)) : 0;
    }

    // visit(scan position, difference); restart(interval number, from 0).
    template <typename Visit, typename Restart>
    void walk(Visit visit, Restart restart) const {
        int restartRows = options_.restartRows;
        int interval = 0;
        for (int y = 0; y < image_.height; ++y) {
            bool leadLine = restartRows > 0 ? y % restartRows == 0 : y == 0;
            if (leadLine && y > 0) restart(interval++);
            for (int mcu = 0; mcu < plan_.mcusPerLine; ++mcu) {
                for (size_t slot = 0; slot < planes_.size(); ++slot) {
                    // In an interleaved scan a component with h 2 supplies two adjacent samples
                    // per MCU, so MCU 3 covers columns 6 and 7. Vertical sampling is fixed at 1,
                    // so an MCU never spans two lines.
                    int h = plan_.interleaved ? image_.components[plan_.components[slot]].h : 1;
                    for (int j = 0; j < h; ++j) {
                        int x = mcu * h + j;
                        visit(slot, differenceAt(planes_[slot], x, y, leadLine));
                    }
                }
            }
        }
    }

private:
    int32_t differenceAt(const CodedPlane &p, int x, int y, bool leadLine) const {
        int32_t prediction;
        // A lead line predicts only from its own left neighbours, because a decoder starts afresh
        // there and may not use the line above. On other lines the first column uses the sample
        // above, whatever the PSV.
        if (leadLine) {
            prediction = x == 0 ? leadBase_ : p.sample(x - 1, y);
        } else if (x == 0) {
            prediction = p.sample(0, y - 1);
        } else {
            prediction = predict(options_.psv, p.sample(x - 1, y), p.sample(x, y - 1),
                                 p.sample(x - 1, y - 1));
        }
        return wrapDifference(p.sample(x, y), prediction);
    }

    const LosslessImage &image_;
    const ScanPlan &plan_;
    const EncodeOptions &options_;
    std::vector<CodedPlane> planes_;
    int32_t leadBase_ = 0;
};

// --- Set-up and checks -------------------------------------------------------

void checkImage(const LosslessImage &image) {
    if (image.precision < 2 || image.precision > 16) refuse("precision must be 2..16");
    if (image.width < 1 || image.width > 65535 || image.height < 1 || image.height > 65535) {
        refuse("width and height must be 1..65535");
    }
    if (image.components.empty() || image.components.size() > 255) {
        refuse("1 to 255 components");
    }
    for (size_t i = 0; i < image.components.size(); ++i) {
        const LosslessPlane &plane = image.components[i];
        if (plane.h < 1 || plane.h > 4) refuse("sampling factor must be 1..4");
        if (plane.id < 0 || plane.id > 255) refuse("component id must be 0..255");
        // The widening cast keeps the product out of int, which 65535 by 65535 would overflow.
        if (plane.width != image.planeWidth(i) || plane.height != image.height ||
            plane.samples.size() != static_cast<size_t>(plane.width) * plane.height) {
            refuse("plane " + std::to_string(i) + " has the wrong size");
        }
        for (uint16_t s : plane.samples) {
            if (s > image.maxSample()) refuse("sample above 2^precision - 1");
        }
    }
}

std::vector<ScanPlan> planScans(const LosslessImage &image, const EncodeOptions &options) {
    std::vector<ScanPlan> scans;
    size_t count = image.components.size();
    // A single component takes the other branch even when interleaving is requested, since its
    // scan has no padding and one-sample MCUs.
    if (options.layout == ScanLayout::Interleaved && count > 1) {
        if (count > 4) refuse("an interleaved scan holds at most 4 components");
        ScanPlan plan;
        for (size_t c = 0; c < count; ++c) plan.components.push_back(c);
        plan.interleaved = true;
        scans.push_back(plan);
    } else {
        for (size_t c = 0; c < count; ++c) {
            ScanPlan plan;
            plan.components.push_back(c);
            scans.push_back(plan);
        }
    }
    for (ScanPlan &plan : scans) {
        // The interleaved count rounds up: width 5 with a largest sampling factor of 2 gives (5 +
        // 1) / 2 = 3 MCUs, the last one padded.
        plan.mcusPerLine = plan.interleaved ? (image.width + image.maxH() - 1) / image.maxH()
                                            : image.components[plan.components[0]].width;
        // The option counts rows but the stream counts MCUs, so 2 rows of 100 MCUs make an
        // interval of 200. The result must fit a 16-bit field.
        long interval = static_cast<long>(options.restartRows) * plan.mcusPerLine;
        if (options.restartRows < 0 || interval > 65535) refuse("restart interval out of range");
        plan.restartInterval = static_cast<int>(interval);
    }
    return scans;
}

// An explicit assignment wins. Otherwise, handed tables are matched by index with table 0 as
// fallback, so 3 components with 2 tables get 0, 1, 0. Without either, components get their own
// optimised table up to id 3, so 5 components get 0, 1, 2, 3, 3, or all share table 0 on request.
std::vector<int> tableIds(const LosslessImage &image, const EncodeOptions &options) {
    size_t count = image.components.size();
    std::vector<int> ids(count, 0);
    bool handed = !options.tables.empty();
    if (options.tables.size() > 4) refuse("at most 4 tables");
    if (!options.tableOfComponent.empty()) {
        if (options.tableOfComponent.size() != count) refuse("one table id per component");
        ids = options.tableOfComponent;
    } else if (handed) {
        for (size_t c = 0; c < count; ++c) ids[c] = c < options.tables.size() ? int(c) : 0;
    } else if (!options.shareOptimisedTable) {
        for (size_t c = 0; c < count; ++c) ids[c] = int(std::min<size_t>(c, 3));
    }
    for (int id : ids) {
        if (id < 0 || id > 3) refuse("table id must be 0..3");
        if (handed && id >= int(options.tables.size())) refuse("table id names no handed table");
    }
    return ids;
}

// --- Segments ----------------------------------------------------------------

void writeFrameHeader(ByteWriter &w, const LosslessImage &image, uint8_t sofMarker) {
    int nf = static_cast<int>(image.components.size());
    w.marker(sofMarker);
    // The length field counts itself but not the marker: three components give 8 + 9 = 17.
    w.word(8 + 3 * nf);
    w.byte(image.precision);
    w.word(image.height);
    w.word(image.width);
    w.byte(nf);
    for (const LosslessPlane &plane : image.components) {
        w.byte(plane.id);
        // Horizontal sampling sits in the high four bits and the fixed vertical factor 1 in the
        // low four, so h 2 is written as 0x21.
        w.byte(plane.h << 4 | 1);
        w.byte(0);  // no quantisation in the lossless process
    }
}

void writeHuffmanTable(ByteWriter &w, int id, const HuffmanTableSpec &table) {
    w.marker(0xC4);
    // Two bytes for the length itself, one for the id and 16 code counts, then the symbols. bits
    // is indexed by code length, so entry 0 is not written.
    w.word(2 + 17 + static_cast<int>(table.huffval.size()));
    w.byte(id);  // class 0 (the only class a lossless scan uses), destination id
    for (int length = 1; length <= 16; ++length) w.byte(table.bits[length]);
    for (uint8_t symbol : table.huffval) w.byte(symbol);
}

void writeScanHeader(ByteWriter &w, const LosslessImage &image, const ScanPlan &plan,
                     const std::vector<int> &ids, const EncodeOptions &options) {
    int ns = static_cast<int>(plan.components.size());
    w.marker(0xDA);
    w.word(6 + 2 * ns);
    w.byte(ns);
    for (size_t c : plan.components) {
        w.byte(image.components[c].id);
        w.byte(ids[c] << 4);
    }
    // The lossless process reuses the spectral selection start field for the predictor and the Al
    // field for the point transform.
    w.byte(options.psv);
    w.byte(0);  // Se
    w.byte(options.pointTransform);
}

}  // namespace

// Repeats the calculation in planScans, so the two must change together; firstComponent matters
// only when the scan is not interleaved.
int mcusPerLine(const LosslessImage &image, ScanLayout layout, size_t firstComponent) {
    bool interleaved = layout == ScanLayout::Interleaved && image.components.size() > 1;
    if (interleaved) return (image.width + image.maxH() - 1) / image.maxH();
    return image.planeWidth(firstComponent);
}

std::vector<uint8_t> encodeLossless(const LosslessImage &image, const EncodeOptions &options) {
    checkImage(image);
    // The limit is that of the header byte. A PSV above 7 is refused only once predict is called
    // for it, so an image of one line can carry such a value.
    if (options.psv < 0 || options.psv > 255) refuse("PSV must be 0..255");
    if (options.pointTransform < 0 || options.pointTransform > 15) refuse("Al must be 0..15");
    std::vector<ScanPlan> scans = planScans(image, options);
    std::vector<int> ids = tableIds(image, options);

    // First pass: how often each table codes each category.
    std::array<std::array<uint64_t, 256>, 4> frequencies{};
    std::array<bool, 4> used{};
    for (const ScanPlan &plan : scans) {
        ScanWalker walker(image, plan, options);
        walker.walk(
            [&](size_t slot, int32_t difference) {
                int id = ids[plan.components[slot]];
                used[id] = true;
                ++frequencies[id][categoryOf(difference)];
            },
            [](int) {});
    }

    std::array<HuffmanTableSpec, 4> tables;
    std::array<bool, 4> written{};
    for (int id = 0; id < 4; ++id) {
        // Handed tables are all validated and written, even those no component refers to.
        // Optimised ones are built only for ids that coded something.
        if (!options.tables.empty()) {
            if (id >= int(options.tables.size())) continue;
            tables[id] = options.tables[id];
            tables[id].validate();
            written[id] = true;
        } else if (used[id]) {
            tables[id] = optimalHuffmanTable(frequencies[id]);
            written[id] = true;
        }
    }
    std::array<HuffmanCodes, 4> codes;
    for (int id = 0; id < 4; ++id) {
        if (!written[id]) continue;
        codes[id] = huffmanCodesFor(tables[id]);
        for (int category = 0; category < kLosslessCategoryCount; ++category) {
            // Checked before any output: a missing code has length 0, so put would write nothing
            // and the decoder would lose its place.
            if (frequencies[id][category] && codes[id].length[category] == 0) {
                refuse("table " + std::to_string(id) + " has no code for category " +
                       std::to_string(category));
            }
        }
    }

    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.marker(0xD8);
    writeFrameHeader(w, image, options.sofMarker);
    for (int id = 0; id < 4; ++id) {
        if (written[id]) writeHuffmanTable(w, id, tables[id]);
    }
    for (const ScanPlan &plan : scans) {
        // The interval is written per scan because separate scans can differ in width.
        // writtenRestartInterval replaces only the number in the header; the markers themselves
        // still follow restartRows.
        if (options.restartRows > 0 || options.writtenRestartInterval) {
            w.marker(0xDD);
            w.word(4);
            w.word(options.writtenRestartInterval.value_or(plan.restartInterval));
        }
        writeScanHeader(w, image, plan, ids, options);
        BitWriter bits(out);
        ScanWalker walker(image, plan, options);
        walker.walk(
            [&](size_t slot, int32_t difference) {
                const HuffmanCodes &table = codes[ids[plan.components[slot]]];
                int category = categoryOf(difference);
                bits.put(table.code[category], table.length[category]);
                // Category 16 must be excluded here, or its code would be followed by 16 zero bits
                // that the format does not have.
                if (category != 0 && category != 16) {
                    bits.put(extraBitsOf(difference, category), category);
                }
            },
            [&](int interval) {
                // The marker goes straight to the shared vector, so bits still pending would
                // otherwise land after it.
                bits.padWithOnes();
                // Restart numbers cycle through 0 to 7: interval 7 gives 0xD7 and interval 8 gives
                // 0xD0 again.
                w.marker(0xD0 + (interval & 7));
            });
        bits.padWithOnes();
    }
    w.marker(0xD9);
    return out;
}

}  // namespace zirconv_test
