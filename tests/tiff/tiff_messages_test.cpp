// libtiff's messages about the library's handles: silent by default, passed to
// a handler the host installs, never to libtiff's global handlers, which stay
// the host's own.
#include "tiff/tiff_messages.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>

#include "tiff/tiff_test_support.h"

namespace zirconv_test {
namespace {

// One row is 16 bytes, which is why some calls below use a plain 16-byte line buffer; change the
// width and those buffers must follow.
const TestImage kImage{PixelLayout::Gray8, COMPRESSION_NONE, 16, 8, 5};
// Compressed, because damaged bytes in an uncompressed strip would simply read as other pixels,
// with no error to report.
const TestImage kDeflateImage{PixelLayout::Gray8, COMPRESSION_ADOBE_DEFLATE, 64, 16, 6};

// A handler takes a `va_list`, which has to come from a variadic function; this wrapper lets a
// test call a handler directly with ordinary arguments.
void callHandler(ZirConvTIFFErrorHandler handler, const char *module, const char *format, ...) {
    va_list args;
    va_start(args, format);
    handler(module, format, args);
    va_end(args);
}

// Installs a handler for one test and puts back whatever was there before.
class InstalledHandler {
public:
    explicit InstalledHandler(ZirConvTIFFErrorHandler handler)
        : previous_(ZirConv_TIFFSetErrorHandler(handler)) {
        // The message list is shared between tests, so it is emptied here and each test sees just
        // what arrives after its own handler went in.
        receivedMessages().clear();
    }
    ~InstalledHandler() { ZirConv_TIFFSetErrorHandler(previous_); }
    ZirConvTIFFErrorHandler previous() const { return previous_; }

private:
    ZirConvTIFFErrorHandler previous_;
};

// A little-endian TIFF from libtiff whose directory entry `from` is renamed
// to an unknown tag, which libtiff reads with a warning.
std::vector<uint8_t> tiffWithUnknownTag(uint16_t from, uint16_t to) {
    // Only the two tag bytes change, so the entry keeps its type, count and value and no offset in
    // the file moves. If no entry carries `from`, the bytes come back as they were.
    std::vector<uint8_t> bytes = tiffBytesFromLibtiff({kImage});
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
    // Bytes 4 to 7 of the header hold the offset of the first directory. The top byte is widened
    // before the shift, since 0x80 or more shifted by 24 would not fit an `int`.
    size_t directory =
        bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<size_t>(bytes[7]) << 24;
    for (size_t i = 0, n = u16(directory); i < n; ++i) {
        // Skips the 2-byte entry count, then 12 bytes for each earlier entry: entry 3 starts at
        // directory + 38.
        size_t entry = directory + 2 + 12 * i;
        if (u16(entry) == from) {
            bytes[entry] = static_cast<uint8_t>(to);
            bytes[entry + 1] = static_cast<uint8_t>(to >> 8);
        }
    }
    return bytes;
}

// A failing operation on the library's handles, for which libtiff gives a
// reason; `fails` says whether it failed as it should.
struct FailingCall {
    const char *name;
    std::function<bool()> fails;
};

std::vector<FailingCall> failingCalls() {
    // Static, so the lambdas can use both vectors without capturing them and still find them alive
    // when the tests run, long after this function has returned.
    static const std::vector<uint8_t> tiff = tiffBytesFromLibtiff({kImage});
    // Starts with "BB", which is neither of the byte-order marks "II" and "MM".
    static const std::vector<uint8_t> notTiff(200, 0x42);
    return {
        {"MissingFileByName",
         [] { return ZirConv_TIFFOpen("/nonexistent-zirconv-dir/missing.tif", "r") == nullptr; }},
        {"BadModeByName",
         [] {
             TempFile file(tiff);
             // The file itself is a sound TIFF, so the mode is the reason for the failure.
             return ZirConv_TIFFOpen(file.path().c_str(), "q") == nullptr;
         }},
        {"NotATiffByName",
         [] {
             TempFile file(notTiff);
             return ZirConv_TIFFOpen(file.path().c_str(), "r") == nullptr;
         }},
        {"BadModeByDescriptor",
         [] {
             TempFile file(tiff);
             return ZirConv_TIFFFdOpen(file.openForReading(), "file", "q", 0) == nullptr;
         }},
        {"NotATiffByDescriptor",
         [] {
             TempFile file(notTiff);
             return ZirConv_TIFFFdOpen(file.openForReading(), "file", "r", 0) == nullptr;
         }},
        {"BadModeOverStream",
         [] {
             MemoryStream stream(tiff);
             return ZirConv_TIFF_StreamOpen(&stream, "memory", "q", 100) == nullptr;
         }},
        {"NotATiffOverStream",
         [] {
             MemoryStream stream(notTiff);
             return ZirConv_TIFF_StreamOpen(&stream, "memory", "r", 200) == nullptr;
         }},
        {"StreamReadFails",
         [] {
             MemoryStream stream(tiff);
             TIFF *tif =
                 ZirConv_TIFF_StreamOpen(&stream, "memory", "r", static_cast<int32_t>(tiff.size()));
             // The open has to work first; returning false here makes the test fail instead of
             // taking a failed open for the failed read it is after.
             if (tif == nullptr) return false;
             // Switched on after the open, so the error arises while the strip is being fetched.
             stream.failReads = true;
             std::vector<uint8_t> line(scanlineBytes(kImage));
             bool failed = ZirConv_TIFFReadScanline(tif, line.data(), 0, 0) == -1;
             ZirConv_TIFFClose(tif);
             return failed;
         }},
        {"RowBeyondTheImage",
         [] {
             OpenedTiff opened(OpenKind::Stream, tiff);
             std::vector<uint8_t> line(16);
             // Rows run from 0 to 7, so row 8 is the first one outside.
             return ZirConv_TIFFReadScanline(opened.get(), line.data(), kImage.height, 0) == -1;
         }},
        {"UnknownTag",
         [] {
             MemoryStream stream;
             TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, "memory", "w", 0);
             bool failed = ZirConv_TIFFSetField(tif, 60001, 1) == 0;
             ZirConv_TIFFClose(tif);
             return failed;
         }},
        {"WriteOnAReadHandle",
         [] {
             OpenedTiff opened(OpenKind::Name, tiff);
             std::vector<uint8_t> line(16);
             return ZirConv_TIFFWriteScanline(opened.get(), line.data(), 0, 0) == -1;
         }},
        {"CorruptCompressedStrip",
         [] {
             std::vector<uint8_t> bytes = tiffBytesFromLibtiff({kDeflateImage});
             // libtiff writes the strips right after the 8-byte header.
             for (size_t i = 8; i < 40; ++i) bytes[i] = static_cast<uint8_t>(0xFF - i);
             OpenedTiff opened(OpenKind::Stream, bytes);
             if (opened.get() == nullptr) return false;
             std::vector<uint8_t> line(scanlineBytes(kDeflateImage));
             return ZirConv_TIFFReadScanline(opened.get(), line.data(), 0, 0) == -1;
         }},
    };
}

class TiffFailureMessages : public ::testing::TestWithParam<FailingCall> {};

TEST_P(TiffFailureMessages, SilentByDefault) {
    StderrCapture capture;
    // No handler is installed here, so the result depends on earlier tests in the same process
    // having put the initial one back.
    bool failed = GetParam().fails();
    std::string printed = capture.text();
    EXPECT_TRUE(failed);
    EXPECT_EQ(printed, "");
}

TEST_P(TiffFailureMessages, ReachAnInstalledHandler) {
    InstalledHandler installed(&recordingErrorHandler);
    StderrCapture capture;
    EXPECT_TRUE(GetParam().fails());
    EXPECT_EQ(capture.text(), "");
    // Silence on stderr alone would also fit a lost message, so the handler must have received
    // something as well.
    EXPECT_FALSE(receivedMessages().empty());
}

TEST_P(TiffFailureMessages, NullHandlerSilencesThem) {
    InstalledHandler installed(nullptr);
    StderrCapture capture;
    EXPECT_TRUE(GetParam().fails());
    EXPECT_EQ(capture.text(), "");
    // The swap hands back what was installed, so a null handler has to be kept as null and not
    // replaced by the silent default. The destructor of `installed` then restores the earlier one.
    EXPECT_EQ(ZirConv_TIFFSetErrorHandler(nullptr), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Calls, TiffFailureMessages, ::testing::ValuesIn(failingCalls()),
                         [](const ::testing::TestParamInfo<FailingCall> &info) {
                             // GoogleTest accepts letters, digits and underscores here and wants
                             // unique names, so new entries in `failingCalls` must keep to that.
                             return std::string(info.param.name);
                         });

TEST(TiffErrorHandler, SeesModuleFormatAndArguments) {
    InstalledHandler installed(&recordingErrorHandler);
    const char *missing = "/nonexistent-zirconv-dir/missing.tif";
    EXPECT_EQ(ZirConv_TIFFOpen(missing, "r"), nullptr);
    // Must stop the test when it fails, because `front()` on an empty list is undefined.
    ASSERT_FALSE(receivedMessages().empty());
    const ReceivedMessage &message = receivedMessages().front();
    EXPECT_FALSE(message.module.empty());
    // The format has to arrive unexpanded, its `%` still in place, while the text built from the
    // arguments contains the path; together they show that the `va_list` came through usable.
    EXPECT_NE(message.format.find('%'), std::string::npos) << message.format;
    EXPECT_NE(message.text.find(missing), std::string::npos) << message.text;
}

TEST(TiffErrorHandler, FirstSwapReturnsTheSilentHandlerThenTheHosts) {
    ZirConvTIFFErrorHandler initial = ZirConv_TIFFSetErrorHandler(&recordingErrorHandler);
    ASSERT_NE(initial, nullptr);
    // Puts the initial handler back and shows that a swap returns the handler it replaces.
    EXPECT_EQ(ZirConv_TIFFSetErrorHandler(initial), &recordingErrorHandler);

    receivedMessages().clear();
    StderrCapture capture;
    // Tries the initial handler twice: called directly with arguments to format, then through a
    // failing open. Neither may print.
    callHandler(initial, "module", "%s %d", "text", 5);
    EXPECT_EQ(ZirConv_TIFFOpen("/nonexistent-zirconv-dir/missing.tif", "r"), nullptr);
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(receivedMessages().empty()) << "the host's handler is no longer installed";
}

TEST(TiffWarnings, AreAlwaysSilent) {
    std::vector<uint8_t> bytes = tiffWithUnknownTag(TIFFTAG_PLANARCONFIG, 65000);
    // Installed so that a warning wrongly sent to the error handler would be recorded and noticed.
    InstalledHandler installed(&recordingErrorHandler);
    StderrCapture capture;
    OpenedTiff opened(OpenKind::Stream, bytes);
    ASSERT_NE(opened.get(), nullptr);
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(receivedMessages().empty());
}

// Plain counters at namespace scope, because libtiff's handler type is a bare function pointer
// with no room for user data.
int hostErrors = 0;
int hostWarnings = 0;
void hostErrorHandler(const char *, const char *, va_list) {
    ++hostErrors;
}
void hostWarningHandler(const char *, const char *, va_list) {
    ++hostWarnings;
}

TEST(TiffHostHandlers, HostUsingLibtiffDirectlyKeepsItsOwnHandlers) {
    // Comes before the global handlers are swapped, so a skipped test has nothing to restore.
    if (!zirconv::tiff::messagesRoutedPerHandle())
        GTEST_SKIP() << "libtiff without per-handle handlers: the global ones are shared";
    TIFFErrorHandler oldError = TIFFSetErrorHandler(&hostErrorHandler);
    TIFFErrorHandler oldWarning = TIFFSetWarningHandler(&hostWarningHandler);
    hostErrors = hostWarnings = 0;
    {
        // The inner scope removes this handler before the host's own calls to libtiff are tested.
        InstalledHandler installed(&recordingErrorHandler);
        for (const FailingCall &call : failingCalls()) EXPECT_TRUE(call.fails()) << call.name;
        OpenedTiff warned(OpenKind::Name, tiffWithUnknownTag(TIFFTAG_PLANARCONFIG, 65000));
        EXPECT_NE(warned.get(), nullptr);
        // Proves that messages were produced, so the zero counts below mean they were routed
        // elsewhere.
        EXPECT_FALSE(receivedMessages().empty());
    }
    EXPECT_EQ(hostErrors, 0) << "no message about the library's handles reaches the host's";
    EXPECT_EQ(hostWarnings, 0);

    // The host's own use of libtiff still reports through its handlers.
    EXPECT_EQ(TIFFOpen("/nonexistent-zirconv-dir/missing.tif", "r"), nullptr);
    // The count was 0 just before, so this one error comes from the direct `TIFFOpen`.
    EXPECT_EQ(hostErrors, 1);
    {
        TempFile file(tiffWithUnknownTag(TIFFTAG_PLANARCONFIG, 65000));
        TIFF *tif = TIFFOpen(file.path().c_str(), "r");
        ASSERT_NE(tif, nullptr);
        TIFFClose(tif);
    }
    // A lower bound, as the number of warnings for the file is up to libtiff.
    EXPECT_GE(hostWarnings, 1);

    // Restores the earlier handler, and the returned pointer shows that the calls above did not
    // leave another one in its place.
    EXPECT_EQ(TIFFSetErrorHandler(oldError), &hostErrorHandler) << "left in place";
    EXPECT_EQ(TIFFSetWarningHandler(oldWarning), &hostWarningHandler);
}

}  // namespace
}  // namespace zirconv_test
