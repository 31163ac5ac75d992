// A Windows host of zirconv.dll: it loads the DLL with LoadLibrary, finds the
// entry points by name as the header's PFN_ pointer types, hands over file
// handles from _lopen and CreateFile, ANSI file names and a ByteStream of its
// own (built with the same compiler, so the class layout must match the
// library's), and catches the message box of a JPEG error by pointing the
// DLL's import of user32!MessageBoxA at a recorder.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zirconv.h"

namespace {

class ZirConvDll {
public:
    ZirConvDll() : module_(LoadLibraryA("zirconv.dll")) {}
    ~ZirConvDll() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    ZirConvDll(const ZirConvDll &) = delete;
    ZirConvDll &operator=(const ZirConvDll &) = delete;

    HMODULE module() const { return module_; }
    // As a host takes an entry point: by name, as the header's pointer type.
    template <typename Pointer>
    Pointer entry(const char *name) const {
        return reinterpret_cast<Pointer>(
            reinterpret_cast<void (*)(void)>(GetProcAddress(module_, name)));
    }

private:
    HMODULE module_;
};

// The slot of `module`'s import address table through which it calls
// `function` of `dll`, or null when it does not import it.
void **importSlot(HMODULE module, const char *dll, const char *function) {
    auto *base = reinterpret_cast<uint8_t *>(module);
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto *entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (_stricmp(reinterpret_cast<const char *>(base + entry->Name), dll) != 0) continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + entry->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), function) == 0) {
                return reinterpret_cast<void **>(&slots->u1.Function);
            }
        }
    }
    return nullptr;
}

struct ShownBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
};
std::vector<ShownBox> shownBoxes;

int WINAPI recordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    shownBoxes.push_back({owner, text ? text : "(null)", caption ? caption : "(null)", style});
    return IDOK;
}

// Replaces one import of a module for the lifetime of the object.
class ImportPatch {
public:
    ImportPatch(void **slot, void *replacement) : slot_(slot) {
        if (slot_ != nullptr) original_ = exchange(replacement);
    }
    ~ImportPatch() {
        if (slot_ != nullptr) exchange(original_);
    }
    ImportPatch(const ImportPatch &) = delete;
    ImportPatch &operator=(const ImportPatch &) = delete;

private:
    void *exchange(void *value) {
        DWORD protection;
        VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection);
        void *previous = *slot_;
        *slot_ = value;
        VirtualProtect(slot_, sizeof *slot_, protection, &protection);
        return previous;
    }
    void **slot_;
    void *original_ = nullptr;
};

// A host's own stream over a byte vector.
class VectorStream : public ByteStream {
public:
    std::vector<uint8_t> bytes;
    size_t position = 0;
    int writes = 0;

    int32_t Read(void *buffer, uint32_t count) override {
        size_t n = std::min<size_t>(count, bytes.size() - position);
        if (n > 0) std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        return static_cast<int32_t>(n);
    }
    int32_t Seek(int32_t offset, int32_t origin) override {
        int64_t base = origin == 0   ? 0
                       : origin == 1 ? static_cast<int64_t>(position)
                                     : static_cast<int64_t>(bytes.size());
        if (origin < 0 || origin > 2 || base + offset < 0) return -1;
        position = static_cast<size_t>(base + offset);
        return static_cast<int32_t>(position);
    }
    int32_t Write(const void *buffer, uint32_t count) override {
        ++writes;
        if (bytes.size() < position + count) bytes.resize(position + count);
        std::memcpy(bytes.data() + position, buffer, count);
        position += count;
        return 1;
    }
    int32_t Close() override { return 0; }
    int32_t IsOpen() override { return 1; }
    int32_t GetLength() override { return static_cast<int32_t>(bytes.size()); }
};

class DllHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(dll.module(), nullptr) << "zirconv.dll not found beside the test";
        shownBoxes.clear();
    }
    ZirConvDll dll;
};

TEST_F(DllHost, WepIsExportedAndReturnsOne) {
    auto *wep = dll.entry<PFN_WEP>("WEP");
    ASSERT_NE(wep, nullptr);
    EXPECT_EQ(wep(), 1);
}

// Without a message handler a JPEG error reaches MessageBoxA: no owner,
// libjpeg's text, the caption "JPEG error:" and the information icon.
TEST_F(DllHost, JpegErrorWithoutHandlerShowsTheMessageBox) {
    auto *import = dll.entry<PFN_ZirConv_JPEG_Import_FromStream>("ZirConv_JPEG_Import_FromStream");
    ASSERT_NE(import, nullptr);
    void **slot = importSlot(dll.module(), "user32.dll", "MessageBoxA");
    ASSERT_NE(slot, nullptr) << "zirconv.dll does not import MessageBoxA";
    ImportPatch patch(slot, reinterpret_cast<void *>(&recordMessageBox));

    VectorStream empty;
    uint8_t pixel[3] = {};
    EXPECT_EQ(import(&empty, pixel, 1, 1, 3, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].owner, nullptr);
    EXPECT_EQ(shownBoxes[0].caption, "JPEG error:");
    EXPECT_EQ(shownBoxes[0].text, "Empty input file");
    EXPECT_EQ(shownBoxes[0].style, static_cast<UINT>(MB_ICONINFORMATION));
}

std::vector<std::string> handledTexts;
void recordHandledMessage(const char *caption, const char *text) {
    handledTexts.push_back(std::string(caption) + " " + text);
}

TEST_F(DllHost, InstalledHandlerTakesPrecedenceOverTheBox) {
    auto *setHandler = dll.entry<PFN_ZirConv_SetMessageHandler>("ZirConv_SetMessageHandler");
    auto *import = dll.entry<PFN_ZirConv_JPEG_Import_FromStream>("ZirConv_JPEG_Import_FromStream");
    ASSERT_NE(setHandler, nullptr);
    ASSERT_NE(import, nullptr);
    ImportPatch patch(importSlot(dll.module(), "user32.dll", "MessageBoxA"),
                      reinterpret_cast<void *>(&recordMessageBox));
    handledTexts.clear();
    ZirConvMessageHandler previous = setHandler(&recordHandledMessage);
    VectorStream empty;
    uint8_t pixel[3] = {};
    EXPECT_EQ(import(&empty, pixel, 1, 1, 3, nullptr, nullptr, nullptr), 0);
    setHandler(previous);
    EXPECT_TRUE(shownBoxes.empty());
    ASSERT_EQ(handledTexts.size(), 1u);
    EXPECT_EQ(handledTexts[0], "JPEG error: Empty input file");
}

// The host's ByteStream subclass is called through the library's idea of the
// class layout, both ways.
TEST_F(DllHost, HostStreamCarriesAnExportAndItsImport) {
    auto *exportTo = dll.entry<PFN_ZirConv_JPEG_Export_ToStream>("ZirConv_JPEG_Export_ToStream");
    auto *importFrom =
        dll.entry<PFN_ZirConv_JPEG_Import_FromStream>("ZirConv_JPEG_Import_FromStream");
    ASSERT_NE(exportTo, nullptr);
    ASSERT_NE(importFrom, nullptr);
    const int32_t width = 40, height = 24;
    std::vector<uint8_t> grey(static_cast<size_t>(width * height), 200);
    VectorStream stream;
    ASSERT_EQ(exportTo(&stream, grey.data(), width, height, width, 90, nullptr, "host", 4), 1);
    ASSERT_GE(stream.bytes.size(), 2u);
    EXPECT_EQ(stream.bytes[0], 0xFF);
    EXPECT_EQ(stream.bytes[1], 0xD8);
    EXPECT_GE(stream.writes, 1);

    stream.position = 0;
    std::vector<uint8_t> decoded(grey.size(), 0);
    char *comment = nullptr;
    int32_t commentLength = 0;
    ASSERT_EQ(importFrom(&stream, decoded.data(), width, height, width, nullptr, &comment,
                         &commentLength),
              1);
    EXPECT_EQ(decoded, grey);  // a flat picture survives JPEG unchanged
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(std::string(comment, static_cast<size_t>(commentLength)), "host");
    dll.entry<PFN_ZirConv_FreeComment>("ZirConv_FreeComment")(comment);
}

// A host's file handle is what _lopen returns; the import leaves it open.
TEST_F(DllHost, ImportReadsAnLopenHandle) {
    auto *exportFile = dll.entry<PFN_ZirConv_JPEG_Export>("ZirConv_JPEG_Export");
    auto *import = dll.entry<PFN_ZirConv_JPEG_Import>("ZirConv_JPEG_Import");
    ASSERT_NE(exportFile, nullptr);
    ASSERT_NE(import, nullptr);
    char folder[MAX_PATH], path[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
    ASSERT_NE(GetTempFileNameA(folder, "zcv", 0, path), 0u);
    const int32_t width = 16, height = 8;
    std::vector<uint8_t> rgb(static_cast<size_t>(width * height * 3), 90);
    ASSERT_EQ(exportFile(path, rgb.data(), width, height, width * 3, 95, nullptr), 1);

    HFILE file = _lopen(path, OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    std::vector<uint8_t> decoded(rgb.size(), 0);
    EXPECT_EQ(import(file, decoded.data(), width, height, width * 3, nullptr), 1);
    EXPECT_EQ(decoded, rgb);
    LONG end = _llseek(file, 0, FILE_END);
    EXPECT_GT(end, 0);
    EXPECT_EQ(_lclose(file), 0) << "the import must leave the handle open";
    DeleteFileA(path);
}

// A handle from CreateFile is passed as its low 32 bits, the way _lopen's
// handles are; a read-only import leaves it open where the decoder stopped.
TEST_F(DllHost, ImportReadsACreateFileHandleCutTo32Bits) {
    auto *exportFile = dll.entry<PFN_ZirConv_JPEG_Export>("ZirConv_JPEG_Export");
    auto *import = dll.entry<PFN_ZirConv_JPEG_Import>("ZirConv_JPEG_Import");
    ASSERT_NE(exportFile, nullptr);
    ASSERT_NE(import, nullptr);
    char folder[MAX_PATH], path[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
    ASSERT_NE(GetTempFileNameA(folder, "zcv", 0, path), 0u);
    const int32_t width = 16, height = 8;
    std::vector<uint8_t> rgb(static_cast<size_t>(width * height * 3), 60);
    ASSERT_EQ(exportFile(path, rgb.data(), width, height, width * 3, 95, nullptr), 1);

    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    std::vector<uint8_t> decoded(rgb.size(), 0);
    EXPECT_EQ(import(static_cast<int32_t>(reinterpret_cast<intptr_t>(handle)), decoded.data(),
                     width, height, width * 3, nullptr),
              1);
    EXPECT_EQ(decoded, rgb);
    LARGE_INTEGER position = {};
    EXPECT_TRUE(SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT));
    EXPECT_GT(position.QuadPart, 0);
    EXPECT_TRUE(CloseHandle(handle)) << "the import must leave the handle open";
    DeleteFileA(path);
}

// ZirConv_TIFFFdOpen takes such a handle over: closing the TIFF closes it.
TEST_F(DllHost, TiffFdOpenTakesOverACreateFileHandle) {
    auto *fdOpen = dll.entry<PFN_ZirConv_TIFFFdOpen>("ZirConv_TIFFFdOpen");
    auto *setField = dll.entry<PFN_ZirConv_TIFFSetField>("ZirConv_TIFFSetField");
    auto *writeScanline = dll.entry<PFN_ZirConv_TIFFWriteScanline>("ZirConv_TIFFWriteScanline");
    auto *closeChecked = dll.entry<PFN_ZirConv_TIFFCloseChecked>("ZirConv_TIFFCloseChecked");
    ASSERT_TRUE(fdOpen && setField && writeScanline && closeChecked);
    char folder[MAX_PATH], path[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
    ASSERT_NE(GetTempFileNameA(folder, "zcv", 0, path), 0u);
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);

    struct tiff *tif =
        fdOpen(static_cast<int32_t>(reinterpret_cast<intptr_t>(handle)), path, "w", 0);
    ASSERT_NE(tif, nullptr);
    // Width, length, bits per sample, samples per pixel, photometric
    // (minimum is black), planar configuration (contiguous).
    const uint32_t tags[][2] = {{256, 3}, {257, 1}, {258, 8}, {277, 1}, {262, 1}, {284, 1}};
    for (const auto &tag : tags) ASSERT_EQ(setField(tif, tag[0], tag[1]), 1) << tag[0];
    uint8_t row[3] = {1, 2, 3};
    ASSERT_EQ(writeScanline(tif, row, 0, 0), 1);
    ZirConvMessage message = {sizeof message, {}};
    EXPECT_EQ(closeChecked(tif, &message), ZIRCONV_OK) << message.text;

    BY_HANDLE_FILE_INFORMATION info;
    EXPECT_FALSE(GetFileInformationByHandle(handle, &info)) << "the handle is still open";
    WIN32_FILE_ATTRIBUTE_DATA written;
    ASSERT_TRUE(GetFileAttributesExA(path, GetFileExInfoStandard, &written));
    EXPECT_GT(written.nFileSizeLow, 8u);
    DeleteFileA(path);
}

// File names are char strings in the ANSI code page: a name with a letter
// outside ASCII, converted from UTF-16 with the ANSI code page, names the
// file that the UTF-16 name does.
TEST_F(DllHost, FileNamesAreInTheAnsiCodePage) {
    auto *exportFile = dll.entry<PFN_ZirConv_JPEG_Export>("ZirConv_JPEG_Export");
    auto *tiffOpen = dll.entry<PFN_ZirConv_TIFFOpen>("ZirConv_TIFFOpen");
    auto *tiffClose = dll.entry<PFN_ZirConv_TIFFClose>("ZirConv_TIFFClose");
    ASSERT_TRUE(exportFile && tiffOpen && tiffClose);
    wchar_t folder[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring wideJpeg = std::wstring(folder) + L"zirconv-\u00e9t\u00e9.jpg";
    const std::wstring wideTiff = std::wstring(folder) + L"zirconv-\u00e9t\u00e9.tif";
    auto ansi = [](const std::wstring &wide, std::string &out) {
        BOOL lossy = FALSE;
        char bytes[2 * MAX_PATH];
        int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, bytes,
                                    sizeof bytes, nullptr, &lossy);
        out.assign(bytes);
        return n > 0 && !lossy;
    };
    std::string jpegName, tiffName;
    if (!ansi(wideJpeg, jpegName) || !ansi(wideTiff, tiffName)) {
        GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no e with acute accent";
    }
    DeleteFileW(wideJpeg.c_str());
    DeleteFileW(wideTiff.c_str());

    uint8_t grey[4] = {10, 20, 30, 40};
    ASSERT_EQ(exportFile(jpegName.c_str(), grey, 2, 2, 2, 90, nullptr), 1);
    EXPECT_NE(GetFileAttributesW(wideJpeg.c_str()), INVALID_FILE_ATTRIBUTES);
    struct tiff *tif = tiffOpen(tiffName.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    tiffClose(tif);
    EXPECT_NE(GetFileAttributesW(wideTiff.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(wideJpeg.c_str());
    DeleteFileW(wideTiff.c_str());
}

}  // namespace
