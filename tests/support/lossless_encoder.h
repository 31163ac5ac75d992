// A lossless JPEG encoder for tests: the predictive, Huffman-coded lossless
// process, written to feed the decoder known streams. It favours clarity
// over speed and throws std::invalid_argument for anything it cannot write.
//
// Stream layout: SOI, SOF (SOF3 unless told otherwise), one DHT per table,
// then for each scan an optional DRI, SOS and the entropy-coded data with
// RSTn markers, and EOI.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/lossless_huffman.h"
#include "support/lossless_image.h"

namespace zirconv_test {

enum class ScanLayout {
    Interleaved,          // one scan holding every component
    OneScanPerComponent,  // a scan per component, in component order
};

struct EncodeOptions {
    // Predictor selection value, written as Ss. 0 predicts 0 wherever the
    // selected predictor applies (the first line of an interval and the
    // first column of other lines keep their own rules). Values above 7 can
    // only be written when every line is the first of a restart interval.
    int psv = 1;
    int pointTransform = 0;  // Al: samples are coded as sample >> Al
    ScanLayout layout = ScanLayout::Interleaved;

    // Restart interval in whole lines of the scan (0: no DRI, no RSTn).
    int restartRows = 0;
    // Ri written to DRI instead of restartRows * MCUs per line (a DRI is
    // then written even when restartRows is 0). RSTn are still placed every
    // restartRows lines; for tests of intervals that are not whole lines.
    std::optional<int> writtenRestartInterval;

    // Handed tables, table k getting table id k (at most four). Empty: the
    // encoder builds optimal tables from the data.
    std::vector<HuffmanTableSpec> tables;
    // Table id of each component; empty: component i uses id i when that
    // table exists (handed) or is built (optimised), otherwise id 0.
    std::vector<int> tableOfComponent;
    // With optimised tables: one table shared by all components.
    bool shareOptimisedTable = false;

    uint8_t sofMarker = 0xC3;
};

std::vector<uint8_t> encodeLossless(const LosslessImage &image, const EncodeOptions &options);

// MCUs per line of a scan: the interleaved scan has ceil(X / maxH) MCUs per
// line; a one-component scan has one MCU per sample of that component.
int mcusPerLine(const LosslessImage &image, ScanLayout layout, size_t firstComponent = 0);

}  // namespace zirconv_test
