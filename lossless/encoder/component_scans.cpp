/*
 * Codes each component of an interleaved image as a scan of its own. A component's job points into
 * the same sample memory, so that memory must outlive it. The file's headers come first, then the
 * scans in component order, then EOI.
 */
#include "lossless/encoder/component_scans.h"

#include "lossless/encoder/headers.h"
#include "lossless/encoder/scan.h"

namespace zirconv::lossless {

EncodeJob componentJob(const EncodeJob &job, int32_t k, int32_t predictor) {
    EncodeJob component = job;
    // With 3 components of 2 bytes, component 1 starts 2 bytes in and its samples lie 6 bytes
    // apart.
    component.samples = job.samples + static_cast<size_t>(k) * job.bytesPerSample;
    component.sampleStep = job.components;
    component.components = 1;
    component.predictor = predictor;
    return component;
}

void writeComponentScan(EncoderBitWriter &writer, const EncodeJob &component, int32_t k,
                        const EncoderHuffmanTable &table, ProgressReport &progress) {
    const std::vector<EncoderHuffmanTable> tables{table};
    // The single table gets id 0 and replaces the previous scan's, so every scan header selects
    // table 0.
    writeHuffmanTables(writer, tables);
    writeScanHeader(writer, component, k, 1, component.predictor, false);
    writeScanData(writer, component, tables, progress);
}

bool writeScanPerComponentFile(const EncodeJob &job, const std::vector<int32_t> &predictors,
                               const std::vector<EncoderHuffmanTable> &tables,
                               EncoderByteSink &sink, ProgressReport &progress) {
    EncoderBitWriter writer(sink, largestCodedRow(job));
    writeFileStart(writer, job);
    writeRestartInterval(writer, job);
    for (int32_t k = 0; k < job.components; ++k) {
        writeComponentScan(writer, componentJob(job, k, predictors[k]), k, tables[k], progress);
    }
    writer.putMarker(0xD9);
    return writer.finish();
}

}  // namespace zirconv::lossless
