// A Windows host of zirconv.dll: it loads the DLL with LoadLibrary, finds the
// entry points by name, hands over _lopen's file handles and a ByteStream of
// its own (built with the same compiler, so the class layout must match the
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
    template <typename Function>
    Function *entry(const char *name) const {
        return reinterpret_cast<Function *>(
            reinterpret_cast<void *>(GetProcAddress(module_, name)));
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
    auto *wep = dll.entry<decltype(WEP)>("WEP");
    ASSERT_NE(wep, nullptr);
    EXPECT_EQ(wep(), 1);
}

// Without a message handler a JPEG error reaches MessageBoxA: no owner,
// libjpeg's text, the caption "JPEG error:" and the information icon.
TEST_F(DllHost, JpegErrorWithoutHandlerShowsTheMessageBox) {
    auto *import =
        dll.entry<decltype(ZirConv_JPEG_Import_FromStream)>("ZirConv_JPEG_Import_FromStream");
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
    auto *setHandler = dll.entry<decltype(ZirConv_SetMessageHandler)>("ZirConv_SetMessageHandler");
    auto *import =
        dll.entry<decltype(ZirConv_JPEG_Import_FromStream)>("ZirConv_JPEG_Import_FromStream");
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
    auto *exportTo =
        dll.entry<decltype(ZirConv_JPEG_Export_ToStream)>("ZirConv_JPEG_Export_ToStream");
    auto *importFrom =
        dll.entry<decltype(ZirConv_JPEG_Import_FromStream)>("ZirConv_JPEG_Import_FromStream");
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
    dll.entry<decltype(ZirConv_FreeComment)>("ZirConv_FreeComment")(comment);
}

// A host's file handle is what _lopen returns; the import leaves it open.
TEST_F(DllHost, ImportReadsAnLopenHandle) {
    auto *exportFile = dll.entry<decltype(ZirConv_JPEG_Export)>("ZirConv_JPEG_Export");
    auto *import = dll.entry<decltype(ZirConv_JPEG_Import)>("ZirConv_JPEG_Import");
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

}  // namespace
