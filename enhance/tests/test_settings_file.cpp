// Settings files: the byte layout each build writes, the reader on good and damaged files, and
// loading and saving through the file dialog with its messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "enhance_params.h"
#include "settings_file.h"
#include "settings_file_dialog.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Selects which of each pair of expected results applies to this build.
constexpr bool kGrey = enhance_build::kIsGrey;

// Words are written little-endian, low byte first.
void AddU16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// A settings file: header (length and text), version, then the given 16-bit words as they are.
Bytes File(std::initializer_list<uint16_t> words, uint16_t version = 256, const std::string& text = "TavloSettings\r\n",
           uint32_t length = 15) {
    // The length is passed separately from the text so tests can make the two disagree. The
    // defaults give the valid header: "TavloSettings\r\n" is 15 characters.
    Bytes b;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(length >> (8 * i)));
    b.insert(b.end(), text.begin(), text.end());
    AddU16(b, version);
    for (uint16_t w : words) AddU16(b, w);
    return b;
}

// Appends raw bytes, for tails that are not whole 16-bit words.
Bytes WithTail(Bytes b, std::initializer_list<uint8_t> tail) {
    b.insert(b.end(), tail);
    return b;
}

// Truncates the file by n bytes to model a file cut short; n must not exceed the file's size.
Bytes WithoutLast(Bytes b, size_t n) {
    b.resize(b.size() - n);
    return b;
}

// The hint fields a settings file carries.
struct Hints {
    int16_t contrast, brightness, sharpness, saturation, despeckle, hintFlag;
};

// Starts from the initial record so that fields outside the hints have known values.
EnhanceParams ParamsWith(const Hints& h) {
    EnhanceParams p{};
    EnhanceParamsSetInitial(&p);
    p.contrast = h.contrast;
    p.brightness = h.brightness;
    p.sharpness = h.sharpness;
    p.saturation = h.saturation;
    p.despeckle = h.despeckle;
    p.hintFlag = h.hintFlag;
    return p;
}

// SCOPED_TRACE labels any failure here with the caller's description.
void ExpectHints(const EnhanceParams& p, const Hints& h, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(p.contrast, h.contrast);
    EXPECT_EQ(p.brightness, h.brightness);
    EXPECT_EQ(p.sharpness, h.sharpness);
    EXPECT_EQ(p.saturation, h.saturation);
    EXPECT_EQ(p.despeckle, h.despeckle);
    EXPECT_EQ(p.hintFlag, h.hintFlag);
}

// The Preferences dialog showing Snappy, Deeper Shadows, Extra Hard, High, Dark Tones only.
const Hints kChosen = {4, 2, 5, 6, 3, 0};

// The files the builds write for kChosen, byte by byte.
const Bytes kColourBuildFile = {
    0x0F, 0x00, 0x00, 0x00,                                                  // header length 15
    'T', 'a', 'v', 'l', 'o', 'S', 'e', 't', 't', 'i', 'n', 'g', 's', '\r', '\n',
    0x00, 0x01,                                                              // version 256
    0x01, 0x00, 0x03, 0x00,                                                  // Contrast: Snappy
    0x02, 0x00, 0x01, 0x00,                                                  // Brightness: Deeper Shadows
    0x03, 0x00, 0x04, 0x00,                                                  // Sharpness: Extra Hard
    0x04, 0x00, 0x05, 0x00,                                                  // Saturation: High
    0x05, 0x00, 0x02, 0x00,                                                  // Despeckle: Dark Tones only
    0x06, 0x00, 0x00, 0x00,                                                  // hint flag
    0xFF, 0xFF,                                                              // end
};
// The same as the colour file without the tag 4 (saturation) entry. Each stored value is the field
// minus one: contrast 4 is written as 3 and brightness 2 as 1.
const Bytes kGreyBuildFile = {
    0x0F, 0x00, 0x00, 0x00,
    'T', 'a', 'v', 'l', 'o', 'S', 'e', 't', 't', 'i', 'n', 'g', 's', '\r', '\n',
    0x00, 0x01,
    0x01, 0x00, 0x03, 0x00,
    0x02, 0x00, 0x01, 0x00,
    0x03, 0x00, 0x04, 0x00,
    0x05, 0x00, 0x02, 0x00,
    0x06, 0x00, 0x00, 0x00,
    0xFF, 0xFF,
};

}  // namespace

// The "initial choices" row shows the initial fields 3, 4, 3, 4, 1, 0 written as 2, 3, 2, 3, 0, 0.
// Any field outside its box is written as its initial entry: contrast 7 becomes 2, and contrast 0,
// brightness -1, sharpness 9, saturation 100 and despeckle 5 all become their initial values minus
// one.
TEST(SettingsFileBytes, EachBuildWritesItsWorkedFile) {
    struct Case {
        const char* name;
        Hints hints;
        Bytes colour, grey;
    };
    const Case cases[] = {
        {"chosen", kChosen, kColourBuildFile, kGreyBuildFile},
        {"initial choices", {kInitialContrast, kInitialBrightness, kInitialSharpness, kInitialSaturation,
                             kInitialDespeckle, kInitialHintFlag},
         File({1, 2, 2, 3, 3, 2, 4, 3, 5, 0, 6, 0, 0xFFFF}), File({1, 2, 2, 3, 3, 2, 5, 0, 6, 0, 0xFFFF})},
        {"first entries, hint flag set", {1, 1, 1, 1, 1, 1},
         File({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 1, 0xFFFF}), File({1, 0, 2, 0, 3, 0, 5, 0, 6, 1, 0xFFFF})},
        // Contrast 7 and 8 exist for the pass but not in the box: the box's initial entry is written.
        {"contrast beyond the box", {7, 6, 5, 6, 4, 0},
         File({1, 2, 2, 5, 3, 4, 4, 5, 5, 3, 6, 0, 0xFFFF}), File({1, 2, 2, 5, 3, 4, 5, 3, 6, 0, 0xFFFF})},
        {"fields out of range", {0, -1, 9, 100, 5, 0},
         File({1, 2, 2, 3, 3, 2, 4, 3, 5, 0, 6, 0, 0xFFFF}), File({1, 2, 2, 3, 3, 2, 5, 0, 6, 0, 0xFFFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsFileEncode(ParamsWith(c.hints)), kGrey ? c.grey : c.colour);
    }
}

// A grey build skips tag 4 in the colour file, and a colour build reading the grey file finds no
// tag 4. In both cases saturation keeps its earlier value, 2.
TEST(SettingsFileBytes, ReaderTakesTheFilesOfEveryBuild) {
    const Hints before = {2, 5, 4, 2, 2, 1};
    struct Case {
        const char* name;
        Bytes file;
        Hints colour, grey;  // the record after reading, in a colour build and in the grey build
    };
    const Case cases[] = {
        // The grey build skips tag 4; the colour builds keep their saturation on a grey file.
        {"colour build's file", kColourBuildFile, kChosen, {4, 2, 5, 2, 3, 0}},
        {"grey build's file", kGreyBuildFile, {4, 2, 5, 2, 3, 0}, {4, 2, 5, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnhanceParams p = ParamsWith(before);
        ASSERT_EQ(SettingsFileDecode(c.file.data(), c.file.size(), &p), SettingsFileStatus::kOk);
        ExpectHints(p, kGrey ? c.grey : c.colour, "record");
    }
}

// The rows show that an unknown tag's value is skipped, the version is never checked, and words
// after the 0xFFFF marker are ignored. A file may end at an entry boundary without a marker, and
// one stray byte there is ignored. A tag with no value, or only half a value, fails. File values
// past a box's last entry (0xFFFE, 0x8000) give the initial value, and any nonzero hint flag reads
// as 1.
TEST(SettingsFileBytes, ReaderCases) {
    const Hints before = {2, 5, 4, 2, 2, 1};
    const int16_t sat = before.saturation;
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        Hints after;  // a colour build's record; the grey build keeps `before.saturation`
    };
    const Case cases[] = {
        {"tags 1, 5 and an unknown 99", File({1, 3, 5, 2, 99, 7, 0xFFFF}), true, {4, 5, 4, sat, 3, 1}},
        {"any version", File({2, 0, 0xFFFF}, 7), true, {2, 1, 4, sat, 2, 1}},
        {"no entries", File({0xFFFF}), true, before},
        {"no end marker", File({3, 4}), true, {2, 5, 5, sat, 2, 1}},
        {"ends right after the version", File({}), true, before},
        {"a stray byte after the last entry", WithTail(File({3, 4}), {0x01}), true, {2, 5, 5, sat, 2, 1}},
        {"entries after the end marker", File({1, 0, 0xFFFF, 2, 0}), true, {1, 5, 4, sat, 2, 1}},
        {"last entry of every box", File({1, 5, 2, 5, 3, 4, 4, 5, 5, 3, 0xFFFF}), true, {6, 6, 5, 6, 4, 1}},
        {"beyond every box's list", File({1, 6, 2, 6, 3, 5, 4, 6, 5, 4, 0xFFFF}), true,
         {kInitialContrast, kInitialBrightness, kInitialSharpness, kInitialSaturation, kInitialDespeckle, 1}},
        {"far beyond", File({1, 0xFFFE, 5, 0x8000, 0xFFFF}), true, {kInitialContrast, 5, 4, sat, kInitialDespeckle, 1}},
        {"hint flag cleared", File({6, 0, 0xFFFF}), true, {2, 5, 4, sat, 2, 0}},
        {"hint flag set by any value", File({6, 0, 6, 5, 0xFFFF}), true, {2, 5, 4, sat, 2, 1}},
        {"later entry wins", File({1, 0, 1, 2, 0xFFFF}), true, {3, 5, 4, sat, 2, 1}},
        // Damaged files change nothing, not even the entries read before the damage.
        {"header length 16", File({1, 0, 0xFFFF}, 256, "TavloSettings\r\nX", 16), false, before},
        {"header length 16, text ends in NUL", File({1, 0, 0xFFFF}, 256, std::string("TavloSettings\r\n\0", 16), 16),
         false, before},
        {"header length 14", File({1, 0, 0xFFFF}, 256, "TavloSettings\r", 14), false, before},
        {"header text in other case", File({1, 0, 0xFFFF}, 256, "tavloSettings\r\n"), false, before},
        {"header without carriage return", File({1, 0, 0xFFFF}, 256, "TavloSettings\n\n"), false, before},
        {"header length past the end", File({}, 256, "TavloSettings\r\n", 0xFFFFFFFF), false, before},
        {"empty file", Bytes{}, false, before},
        {"length cut short", Bytes{0x0F, 0x00}, false, before},
        {"text cut short", Bytes{0x0F, 0x00, 0x00, 0x00, 'T', 'a', 'v'}, false, before},
        {"no version", WithoutLast(File({}), 2), false, before},
        {"half a version", WithoutLast(File({}), 1), false, before},
        {"value missing", File({1, 3, 2}), false, before},
        {"half a value", WithTail(File({1, 3, 2}), {0x01}), false, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnhanceParams p = ParamsWith(before);
        const EnhanceParams untouched = p;
        EXPECT_EQ(SettingsFileDecode(c.file.data(), c.file.size(), &p),
                  c.ok ? SettingsFileStatus::kOk : SettingsFileStatus::kNotSettingsFile);
        Hints expected = c.after;
        // The grey build never loads saturation, so its expectation is always the value the record
        // started with.
        if (kGrey) expected.saturation = before.saturation;
        ExpectHints(p, expected, "hints");
        // Nothing outside the hints moves.
        p.contrast = untouched.contrast;
        p.brightness = untouched.brightness;
        p.sharpness = untouched.sharpness;
        p.saturation = untouched.saturation;
        p.despeckle = untouched.despeckle;
        p.hintFlag = untouched.hintFlag;
        EXPECT_EQ(std::memcmp(&p, &untouched, sizeof(p)), 0);
    }
}

// A buffer one byte over kMaxFileSize is refused even though it starts with a valid file; a null
// buffer of length zero is refused as well, and the record stays kChosen.
TEST(SettingsFileBytes, OversizedBufferIsRefusedAndNullIsSafe) {
    Bytes big = File({1, 0, 0xFFFF});
    big.resize(settings_file::kMaxFileSize + 1, 0);
    EnhanceParams p = ParamsWith(kChosen);
    EXPECT_EQ(SettingsFileDecode(big.data(), big.size(), &p), SettingsFileStatus::kNotSettingsFile);
    EXPECT_EQ(SettingsFileDecode(nullptr, 0, &p), SettingsFileStatus::kNotSettingsFile);
    ExpectHints(p, kChosen, "unchanged");

    // Up to the limit, whatever follows the end marker is not looked at.
    big.resize(settings_file::kMaxFileSize);
    // At exactly the limit the zero padding after the end marker is never examined, and tag 1 with
    // value 0 sets contrast to 1.
    EXPECT_EQ(SettingsFileDecode(big.data(), big.size(), &p), SettingsFileStatus::kOk);
    EXPECT_EQ(p.contrast, 1);
}

namespace {

// Records one message box call made by the code under test.
struct ShownMessage {
    HWND owner;
    std::string text, caption;
    UINT type;
};

std::vector<ShownMessage> g_messages;
std::string g_chosenPath;  // empty: the user cancels
std::string g_dialogTitle;
int g_dialogRuns = 0;

// Returns IDOK, as though the user had dismissed the box.
int RecordMessage(HWND owner, const char* text, const char* caption, UINT type) {
    g_messages.push_back({owner, text, caption, type});
    return IDOK;
}

// Stands in for both the open and the save dialog. It counts each run and records the title, then
// returns FALSE (cancel) when no path is set. Otherwise it copies at most nMaxFile - 1 characters,
// relying on the buffer's last byte already being zero to terminate the path.
BOOL ChooseFile(OPENFILENAMEA* info) {
    ++g_dialogRuns;
    g_dialogTitle = info->lpstrTitle ? info->lpstrTitle : "";
    if (g_chosenPath.empty()) return FALSE;
    std::strncpy(info->lpstrFile, g_chosenPath.c_str(), info->nMaxFile - 1);
    return TRUE;
}

// A fresh folder per test, file dialogs and message boxes replaced.
class SettingsFileDialogTest : public testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
        // Process ids come round again: a folder of that name is an earlier process's, which ended
        // before removing it; take the next name instead, so the folder is empty.
        const std::string name = std::string(temp) + "enh_qts_" + std::to_string(GetCurrentProcessId()) + "_" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name();
        // An ASSERT here ends SetUp on any error other than an existing folder, so the loop cannot
        // spin on a folder that can never be created.
        for (int n = 0;; ++n) {
            folder_ = n ? name + "_" + std::to_string(n) : name;
            if (CreateDirectoryA(folder_.c_str(), nullptr)) break;
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << folder_;
        }
        g_messages.clear();
        g_chosenPath.clear();
        g_dialogTitle.clear();
        g_dialogRuns = 0;
        g_settingsMessageBox = RecordMessage;
        g_settingsSaveDialog = ChooseFile;
        g_settingsOpenDialog = ChooseFile;
    }
    // The read-only attribute is cleared first because DeleteFileA refuses read-only files. When
    // the delete fails, the entry is treated as one of the folders tests create and removed with
    // RemoveDirectoryA; only one level is cleaned.
    void TearDown() override {
        for (const std::string& name : FilesInFolder()) {
            const std::string path = folder_ + "\\" + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
        }
        RemoveDirectoryA(folder_.c_str());
    }

    std::string Path(const char* name) const { return folder_ + "\\" + name; }

    // CREATE_ALWAYS truncates any existing file. The ASSERTs end only this helper, not the calling
    // test.
    static void Put(const std::string& path, const Bytes& bytes) {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        CloseHandle(f);
    }
    // Returns an empty result when the path cannot be opened, for example a missing file or a
    // folder. It shares reading so it works on files other handles hold, and it trims the result
    // to the bytes actually read.
    static Bytes Get(const std::string& path) {
        Bytes bytes;
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return bytes;
        bytes.resize(GetFileSize(f, nullptr));
        DWORD read = 0;
        if (!bytes.empty()) ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        CloseHandle(f);
        bytes.resize(read);
        return bytes;
    }
    // Lists the folder's entries, leaving out "." and "..", in the order FindNextFileA returns
    // them.
    std::vector<std::string> FilesInFolder() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((folder_ + "\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            if (std::strcmp(data.cFileName, ".") != 0 && std::strcmp(data.cFileName, "..") != 0)
                names.push_back(data.cFileName);
        } while (FindNextFileA(find, &data));
        FindClose(find);
        return names;
    }
    // Requires exactly one message, shown with the build's caption, owned by kOwner, and of type
    // MB_OK | MB_ICONINFORMATION.
    void ExpectOneMessage(const char* text) {
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0].text, text);
        EXPECT_EQ(g_messages[0].caption, enhance_build::kCaption);
        EXPECT_EQ(g_messages[0].owner, kOwner);
        EXPECT_EQ(g_messages[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    }

    // Stands for the Preferences dialog's window; the seams never use it as a window.
    const HWND kOwner = reinterpret_cast<HWND>(static_cast<intptr_t>(0x1234));
    std::string folder_;
};

}  // namespace

// The filter is a list of NUL-separated description and pattern pairs. sizeof(filter) includes the
// literal's own terminator, so the comparison also checks the NULs that end the list. The
// 1000-byte path buffer must start entirely zero, and FreeFileDialogInfo must accept null.
TEST_F(SettingsFileDialogTest, DialogDescription) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    OPENFILENAMEA* info = MakeFileDialogInfo(kOwner, instance);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->lStructSize, sizeof(OPENFILENAMEA));
    EXPECT_EQ(info->hwndOwner, kOwner);
    EXPECT_EQ(info->hInstance, instance);
    const char filter[] = "Settings File (*.QTS)\0*.QTS\0\0";
    ASSERT_NE(info->lpstrFilter, nullptr);
    EXPECT_EQ(std::memcmp(info->lpstrFilter, filter, sizeof(filter)), 0);
    EXPECT_EQ(info->nFilterIndex, 1u);
    ASSERT_NE(info->lpstrFile, nullptr);
    EXPECT_EQ(info->nMaxFile, 1000u);
    for (DWORD i = 0; i < info->nMaxFile; ++i) ASSERT_EQ(info->lpstrFile[i], '\0') << i;
    EXPECT_EQ(info->Flags, static_cast<DWORD>(OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    EXPECT_STREQ(info->lpstrDefExt, "QTS");
    EXPECT_EQ(info->lpstrInitialDir, nullptr);
    EXPECT_EQ(info->lpstrTitle, nullptr);
    EXPECT_EQ(info->lpstrCustomFilter, nullptr);
    FreeFileDialogInfo(info);
    FreeFileDialogInfo(nullptr);
}

// Because the saved bytes must equal the build's file exactly, none of the old 200-byte file's
// tail may remain. When loading back, the grey file has no tag 4, so saturation keeps q's starting
// value of 1.
TEST_F(SettingsFileDialogTest, SaveWritesTheBuildsFileAndReplacesAnOldOneWhole) {
    const std::string path = Path("mine.QTS");
    Put(path, Bytes(200, 0xAB));  // an older, longer file
    g_chosenPath = path;
    const EnhanceParams p = ParamsWith(kChosen);
    EXPECT_EQ(SettingsFileSave(kOwner, nullptr, &p), SettingsFileOutcome::kDone);
    EXPECT_EQ(g_dialogTitle, "Save Brantel Settings");
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(Get(path), kGrey ? kGreyBuildFile : kColourBuildFile);
    // No temporary file stays behind.
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"mine.QTS"});

    // And it loads back.
    EnhanceParams q = ParamsWith({1, 1, 1, 1, 1, 0});
    EXPECT_EQ(SettingsFileLoad(kOwner, nullptr, &q), SettingsFileOutcome::kDone);
    EXPECT_EQ(g_dialogTitle, "Load Brantel Settings");
    Hints expected = kChosen;
    if (kGrey) expected.saturation = 1;
    ExpectHints(q, expected, "loaded back");
}

// Both dialogs run and are cancelled; no message appears, no file is created, and the record keeps
// its values.
TEST_F(SettingsFileDialogTest, CancelledDialogsTouchNothing) {
    const EnhanceParams p = ParamsWith(kChosen);
    EXPECT_EQ(SettingsFileSave(kOwner, nullptr, &p), SettingsFileOutcome::kCancelled);
    EnhanceParams q = p;
    EXPECT_EQ(SettingsFileLoad(kOwner, nullptr, &q), SettingsFileOutcome::kCancelled);
    EXPECT_EQ(std::memcmp(&p, &q, sizeof(p)), 0);
    EXPECT_EQ(g_dialogRuns, 2);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_TRUE(FilesInFolder().empty());
}

// A missing folder, a folder with the chosen name and a read-only file all make creation fail.
// Each gives one "Could not create file." message and leaves the folder, the directory and the
// read-only file's ten bytes as they were.
TEST_F(SettingsFileDialogTest, SaveThatCannotCreateTellsAndKeepsWhatWasThere) {
    const EnhanceParams p = ParamsWith(kChosen);
    struct Case {
        const char* name;
        std::string path;
    };
    const std::string directory = Path("adir.QTS");
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    const std::string readOnly = Path("locked.QTS");
    Put(readOnly, Bytes(10, 0x5A));
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const Case cases[] = {
        {"missing folder", Path("nowhere\\mine.QTS")},
        {"a folder of that name", directory},
        {"a read-only file", readOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_messages.clear();
        g_chosenPath = c.path;
        EXPECT_EQ(SettingsFileSave(kOwner, nullptr, &p), SettingsFileOutcome::kFailed);
        ExpectOneMessage("Could not create file.");
        EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"adir.QTS", "locked.QTS"}));
        EXPECT_NE(GetFileAttributesA(directory.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
        EXPECT_EQ(Get(readOnly), Bytes(10, 0x5A));
    }
}

TEST_F(SettingsFileDialogTest, LoadFailuresTellAndChangeNothing) {
    const Bytes good = kGrey ? kGreyBuildFile : kColourBuildFile;
    // Dropping the last four bytes removes the end marker and the hint flag's value, leaving tag 6
    // without a value.
    const Bytes cut = WithoutLast(good, 4);  // the hint flag's tag without its value
    Put(Path("cut.QTS"), cut);
    Put(Path("long header.QTS"), File({1, 0, 0xFFFF}, 256, "TavloSettings\r\nX", 16));
    Put(Path("empty.QTS"), {});
    Bytes huge = good;
    huge.resize(settings_file::kMaxFileSize + 1, 0);
    Put(Path("huge.QTS"), huge);
    ASSERT_TRUE(CreateDirectoryA(Path("folder.QTS").c_str(), nullptr));

    struct Case {
        const char* name;
        std::string path;
        const char* message;
    };
    // Failing to open the file gives "Could not open file."; a file that opens but does not decode
    // gives the other message.
    const Case cases[] = {
        {"missing file", Path("absent.QTS"), "Could not open file."},
        {"a folder", Path("folder.QTS"), "Could not open file."},
        {"cut inside an entry", Path("cut.QTS"), "File is not an brantel settings file."},
        {"header length 16", Path("long header.QTS"), "File is not an brantel settings file."},
        {"empty file", Path("empty.QTS"), "File is not an brantel settings file."},
        {"larger than a settings file can be", Path("huge.QTS"), "File is not an brantel settings file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_messages.clear();
        g_chosenPath = c.path;
        // For the missing file and the folder, Get returns an empty result, so this check only
        // confirms that nothing was created at those paths.
        const Bytes before = Get(c.path);
        EnhanceParams p = ParamsWith({1, 1, 1, 1, 1, 1});
        const EnhanceParams untouched = p;
        EXPECT_EQ(SettingsFileLoad(kOwner, nullptr, &p), SettingsFileOutcome::kFailed);
        ExpectOneMessage(c.message);
        EXPECT_EQ(std::memcmp(&p, &untouched, sizeof(p)), 0);
        EXPECT_EQ(Get(c.path), before);  // the damaged file is left as it was
    }
}

// The file is read-only and already open elsewhere with only read sharing, so the load must open
// it for reading alone. Tag 1 value 3 gives contrast 4 and tag 5 value 2 gives despeckle 3, tag 99
// is skipped, and the fields the file does not name keep their starting values.
TEST_F(SettingsFileDialogTest, LoadsAReadOnlyFileThatAnotherProgramHasOpen) {
    const std::string path = Path("shared.QTS");
    Put(path, File({1, 3, 5, 2, 99, 7, 0xFFFF}));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    g_chosenPath = path;
    EnhanceParams p = ParamsWith({1, 1, 1, 1, 1, 0});
    EXPECT_EQ(SettingsFileLoad(kOwner, nullptr, &p), SettingsFileOutcome::kDone);
    CloseHandle(reader);
    EXPECT_TRUE(g_messages.empty());
    ExpectHints(p, {4, 1, 1, 1, 3, 0}, "Snappy and Dark Tones only");
}
