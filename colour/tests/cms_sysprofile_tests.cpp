// The system profile: where it is, opening it, the statuses and answers of its header, and copying
// its embedded profiles out once per start-up.
#include "cms_fixture.h"

#include "sp71_builder.h"

namespace {

// Byte count of each call the extractor makes to the installed writer, in call order, compared
// against the expected piece sizes.
std::vector<long> g_pieces;
long g_writeLimit = -1;   // bytes after which the file write comes up short

// Writer installed through SysProfileSetWriter. It records the count it was asked for, writes at
// most the remaining g_writeLimit bytes, and returns what WriteFile reports. With a limit of 50000
// and pieces of 32000, the first piece is written whole, leaving 18000, and the second returns
// 18000, short of its 32000.
long RecordingWriter(void* file, const uint8_t* bytes, long count)
{
    g_pieces.push_back(count);
    long n = count;
    // A limit of -1 means every piece is written in full.
    if (g_writeLimit >= 0) {
        n = count < g_writeLimit ? count : g_writeLimit;
        g_writeLimit -= n;
    }
    // Stays 0 if WriteFile fails, so a failed write reports 0 bytes.
    DWORD written = 0;
    ::WriteFile(static_cast<HANDLE>(file), bytes, DWORD(n), &written, nullptr);
    return long(written);
}

// The four answers settled at start-up, held together so that one comparison and one message cover
// a whole row.
struct Usability {
    int monitor, rgbPrinter, cmykPrinter, printerSim;
    bool operator==(const Usability& o) const
    {
        return monitor == o.monitor && rgbPrinter == o.rgbPrinter && cmykPrinter == o.cmykPrinter &&
               printerSim == o.printerSim;
    }
};

// Lets gtest print a Usability when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Usability& u)
{
    return os << "{monitor " << u.monitor << ", rgb " << u.rgbPrinter << ", cmyk " << u.cmykPrinter << ", sim "
              << u.printerSim << "}";
}

Usability Usable()
{
    return {CmsMonitorUsable(), CmsRgbPrinterUsable(), CmsCmykPrinterUsable(), CmsPrinterSimUsable()};
}

// Builds a header with the given monitor, RGB printer and CMYK printer status bytes. The scanner
// byte is 3 in every header built this way.
Comh Statuses(uint8_t monitor, uint8_t rgb, uint8_t cmyk)
{
    Comh h;
    h.scanner = 3;
    h.monitor = monitor;
    h.rgbPrinter = rgb;
    h.cmykPrinter = cmyk;
    return h;
}

}  // namespace

class SystemProfile : public CmsTest {
protected:
    // Clears the recorded pieces and the write limit before each test so nothing from an earlier
    // test carries over.
    void SetUp() override
    {
        CmsTest::SetUp();
        g_pieces.clear();
        g_writeLimit = -1;
    }

    // Resolves the named profile and opens it. A failure in either step is reported without
    // stopping the test, and the handle may then be null, which callers check.
    SysProfile* Open()
    {
        char path[MAX_PATH];
        EXPECT_EQ(SysProfilePath(path), 1);
        SysProfile* h = nullptr;
        int readOnly = 0;
        EXPECT_EQ(SysProfileOpen(path, &h, &readOnly), SYSPROF_OK);
        return h;
    }
};

TEST_F(SystemProfile, PathsInTheColourFolder)
{
    char path[MAX_PATH] = "untouched";
    EXPECT_EQ(SysProfilePath(path), 1);
    // colour_ ends in a backslash; ColorDirPath joins a name straight onto it.
    EXPECT_EQ(std::string(path), colour_);   // no SystemColorProfile: the folder itself, not a file
    // Writing the profile under a name makes that file the one SysProfilePath returns.
    WriteSystemProfile(PlainSystemProfile(), "calib.sp7");
    EXPECT_EQ(SysProfilePath(path), 1);
    EXPECT_EQ(std::string(path), colour_ + "calib.sp7");
    EXPECT_EQ(std::string(ColorDirPath("Monitor.CC")), colour_ + "Monitor.CC");

    // A colour folder without its backslash gets one.
    SetIni("Config", "ColorDir", colour_.substr(0, colour_.size() - 1).c_str());
    // The folder set without its trailing backslash still yields the joined form from both
    // ColorDirPath and SysProfilePath.
    EXPECT_EQ(std::string(ColorDirPath("Lab.CC")), colour_ + "Lab.CC");
    EXPECT_EQ(SysProfilePath(path), 1);
    EXPECT_EQ(std::string(path), colour_ + "calib.sp7");

    // A path that would not fit names no file at all.
    EXPECT_EQ(std::string(ColorDirPath(std::string(MAX_PATH, 'n').c_str())), "");

    // No colour folder: bare names, no system profile.
    SetIni("Config", "ColorDir", nullptr);
    EXPECT_EQ(std::string(ColorDirPath("Monitor.CC")), "Monitor.CC");
    // Refilled so the next check shows that a failing SysProfilePath leaves the buffer as it was.
    std::strcpy(path, "untouched");
    EXPECT_EQ(SysProfilePath(path), 0);
    EXPECT_EQ(std::string(path), "untouched");
}

TEST_F(SystemProfile, OpenAcceptsOnlyAnExistingRiffOfFormSp71)
{
    const std::vector<uint8_t> good = PlainSystemProfile();
    // Only an existing file that starts with a RIFF chunk of form sp71 opens. A wrong form, an
    // outer LIST, a file cut to 10 bytes and an empty file all give SYSPROF_ERR_FORM, and a file
    // that is not there gives SYSPROF_ERR_MISSING.
    struct Case { const char* name; std::vector<uint8_t> bytes; bool create; int want; } cases[] = {
        {"good.sp7", good, true, SYSPROF_OK},
        {"none.sp7", {}, false, SYSPROF_ERR_MISSING},
        {"form.sp7", Sp71Builder().Form("sp70").Header(Comh()).Build(), true, SYSPROF_ERR_FORM},
        {"list.sp7", Sp71Builder().Outer("LIST").Header(Comh()).Build(), true, SYSPROF_ERR_FORM},
        {"short.sp7", std::vector<uint8_t>(good.begin(), good.begin() + 10), true, SYSPROF_ERR_FORM},
        {"empty.sp7", {}, true, SYSPROF_ERR_FORM},
    };
    for (const Case& c : cases) {
        const std::string path = colour_ + c.name;
        if (c.create) WriteBytes(path, c.bytes);
        // Preset to a non-null value so the next check shows that a failed open writes null into
        // the handle.
        SysProfile* h = reinterpret_cast<SysProfile*>(1);
        int readOnly = 0;
        EXPECT_EQ(SysProfileOpen(path.c_str(), &h, &readOnly), c.want) << c.name;
        EXPECT_EQ(h != nullptr, c.want == SYSPROF_OK) << c.name;
        if (h) {
            // A successful open reports itself read-only.
            EXPECT_EQ(readOnly, 1) << c.name;
        }
        // Also called with null after each failed open.
        SysProfileClose(h);
    }
    SysProfile* h = nullptr;
    int readOnly = 0;
    // A folder path and a null path both count as missing.
    EXPECT_EQ(SysProfileOpen(colour_.c_str(), &h, &readOnly), SYSPROF_ERR_MISSING);   // a folder
    EXPECT_EQ(SysProfileOpen(nullptr, &h, &readOnly), SYSPROF_ERR_MISSING);

    // A profile that others keep open for reading only (denying writers) still opens.
    const std::string path = colour_ + "good.sp7";
    // This handle shares only reading, so under Windows sharing rules any later open that asks for
    // write access fails. SysProfileOpen still succeeding shows that it asks only to read.
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SysProfileOpen(path.c_str(), &h, &readOnly), SYSPROF_OK);
    SysProfileClose(h);
    CloseHandle(reader);
}

TEST_F(SystemProfile, AnOpenProfileIsNotLockedAgainstReaders)
{
    WriteSystemProfile(PlainSystemProfile());
    SysProfile* h = Open();
    ASSERT_NE(h, nullptr);
    // Another program may open it while it is open here, even one that lets nobody write it.
    const std::string path = colour_ + "system.sp7";
    // The reverse case: while the profile is held open here, an open that admits only readers
    // succeeds. Under Windows sharing rules, that means the handle held here has no write access
    // and shares reading.
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << GetLastError();
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    uint8_t header[SYSPROF_HEADER_SIZE];
    // The header is still readable after the other handle came and went.
    EXPECT_EQ(SysProfileReadHeader(h, header), SYSPROF_OK);
    SysProfileClose(h);

    // A profile the user may not write opens as well.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    h = Open();
    EXPECT_NE(h, nullptr);
    SysProfileClose(h);
}

TEST_F(SystemProfile, HeaderStatusesDecideWhatIsUsable)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;   // empty: no system profile named
        Usability usable;
        int monitorOk, rgbOk, cmykOk;
    } cases[] = {
        {"all present", Sp71Builder().Header(Statuses(0, 0, 0)).Build(), {1, 1, 1, 1}, 1, 1, 1},
        {"no RGB printer", Sp71Builder().Header(Statuses(0, 3, 0)).Build(), {1, 0, 1, 1}, 1, 0, 1},
        {"no CMYK printer", Sp71Builder().Header(Statuses(5, 4, 3)).Build(), {1, 1, 0, 1}, 1, 1, 0},
        {"no printer", Sp71Builder().Header(Statuses(0, 3, 3)).Build(), {1, 0, 0, 0}, 1, 0, 0},
        {"no monitor", Sp71Builder().Header(Statuses(3, 0, 0)).Build(), {0, 1, 1, 0}, 0, 1, 1},
        {"unreadable header", Sp71Builder().Chunk("comh", std::vector<uint8_t>(300)).Build(), {1, 1, 1, 1}, 1, 1, 1},
        {"not sp71", Sp71Builder().Form("sp70").Header(Statuses(0, 0, 0)).Build(), {0, 0, 0, 0}, 1, 1, 1},
        {"none named", {}, {0, 0, 0, 0}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // Cleared first so that the row with no file names no profile; WriteSystemProfile names
        // the file it writes.
        SetIni("Color Calibration", "SystemColorProfile", nullptr);
        if (!c.file.empty()) WriteSystemProfile(c.file);
        CmsSettings* s = CmsSettingsCreate();
        EXPECT_EQ(CmsProfilePresent(), c.usable.monitor || c.usable.rgbPrinter || c.usable.cmykPrinter ? 1 : 0)
            << c.what;
        EXPECT_EQ(Usable(), c.usable) << c.what;
        EXPECT_EQ(CmsMonitorStatusOk(), c.monitorOk) << c.what;
        EXPECT_EQ(CmsRgbPrinterStatusOk(), c.rgbOk) << c.what;
        // CmsPrinterStatusOk(0) answers for the RGB printer and CmsPrinterStatusOk(1) for the CMYK
        // printer.
        EXPECT_EQ(CmsPrinterStatusOk(0), c.rgbOk) << c.what;
        EXPECT_EQ(CmsCmykPrinterStatusOk(), c.cmykOk) << c.what;
        EXPECT_EQ(CmsPrinterStatusOk(1), c.cmykOk) << c.what;
        CmsSettingsDestroy(s);
    }
}

TEST_F(SystemProfile, PrinterKindAndCmykDataAreReadOncePerStartUp)
{
    // A default header reads as a CMYK printer. printerType 5 or -1 reads as an RGB printer, which
    // takes CMYK only when rgbPrinterCmyk is 1, not 2. With no header chunk, both answers are 0.
    struct Case { const char* what; std::vector<uint8_t> file; int isCmyk, usesCmyk; } cases[] = {
        {"CMYK printer", Sp71Builder().Header(Comh()).Build(), 1, 0},
        {"RGB printer taking CMYK", [] { Comh h; h.printerType = 5; h.rgbPrinterCmyk = 1; return Sp71Builder().Header(h).Build(); }(), 0, 1},
        {"RGB printer", [] { Comh h; h.printerType = -1; h.rgbPrinterCmyk = 2; return Sp71Builder().Header(h).Build(); }(), 0, 0},
        {"unreadable header", Sp71Builder().Chunk("mICC", Pattern(400)).Build(), 0, 0},
    };
    for (const Case& c : cases) {
        WriteSystemProfile(c.file);
        CmsSettings* s = CmsSettingsCreate();
        EXPECT_EQ(CmsPrinterIsCmyk(), c.isCmyk) << c.what;
        EXPECT_EQ(CmsRgbPrinterUsesCmyk(), c.usesCmyk) << c.what;
        // A changed file is seen only at the next start-up.
        Comh flipped;
        // The flipped header holds the opposite answers, as the checks after the restart show:
        // printerType 0 reads as CMYK and 1 as not, and rgbPrinterCmyk 1 reads as taking CMYK and
        // 0 as not.
        flipped.printerType = c.isCmyk ? 1 : 0;
        flipped.rgbPrinterCmyk = c.usesCmyk ? 0 : 1;
        WriteSystemProfile(Sp71Builder().Header(flipped).Build());
        EXPECT_EQ(CmsPrinterIsCmyk(), c.isCmyk) << c.what;
        EXPECT_EQ(CmsRgbPrinterUsesCmyk(), c.usesCmyk) << c.what;
        CmsSettingsDestroy(s);
        // Destroying the only record and creating one is the next start-up, which reads the
        // flipped header.
        s = CmsSettingsCreate();
        EXPECT_EQ(CmsPrinterIsCmyk(), 1 - c.isCmyk) << c.what;
        EXPECT_EQ(CmsRgbPrinterUsesCmyk(), 1 - c.usesCmyk) << c.what;
        CmsSettingsDestroy(s);
    }
}

TEST_F(SystemProfile, AStatusByteOfOneIsReadAgainOnEveryQuery)
{
    // A status byte of 1 counts as OK but is not a settled answer: a query made while the monitor
    // status is held at 1 reads the header again, refreshing the other statuses with it.
    WriteSystemProfile(Sp71Builder().Header(Statuses(1, 0, 0)).Build());
    CmsSettings* s = CmsSettingsCreate();
    EXPECT_EQ(Usable(), (Usability{1, 1, 1, 1}));

    // The RGB printer status was already read as 0, so its first query ignores the new 3.
    WriteSystemProfile(Sp71Builder().Header(Statuses(1, 3, 0)).Build());
    EXPECT_EQ(CmsRgbPrinterStatusOk(), 1);   // read already: kept
    EXPECT_EQ(CmsMonitorStatusOk(), 1);      // 1 again: read again, taking the new RGB printer status
    EXPECT_EQ(CmsRgbPrinterStatusOk(), 0);

    // The monitor is still held at 1, so this query reads the file again and takes the 3, which
    // then sticks.
    WriteSystemProfile(Sp71Builder().Header(Statuses(3, 0, 0)).Build());
    EXPECT_EQ(CmsMonitorStatusOk(), 0);
    WriteSystemProfile(Sp71Builder().Header(Statuses(0, 0, 0)).Build());
    EXPECT_EQ(CmsMonitorStatusOk(), 0);      // 3 is an answer: not read again
    EXPECT_EQ(Usable(), (Usability{1, 1, 1, 1}));   // computed at the start-up only
    CmsSettingsDestroy(s);
}

TEST_F(SystemProfile, EmbeddedProfilesAreCopiedOncePerStartUpInPiecesOf32000Bytes)
{
    // Sizes sit around the 32000-byte piece. 70000 needs two full pieces and 6000, and 31 fits in
    // one. 32000 is exactly one piece, with no empty trailing write, and 64001 leaves a last piece
    // of 1.
    const std::vector<uint8_t> monitor = Pattern(70000, 1), scanner = Pattern(31, 2), rgb = Pattern(32000, 3),
                               cmyk = Pattern(64001, 4);
    // Chunks are stored in a different order from the one they are copied in below, so each copy
    // finds its chunk by id, not by position.
    WriteSystemProfile(Sp71Builder()
                           .Header(Comh())
                           .Chunk("sICC", scanner)
                           .Chunk("mICC", monitor)
                           .Chunk("4ICC", cmyk)
                           .Chunk("3ICC", rgb)
                           .Build());
    // From here on, every write of an extraction goes through RecordingWriter.
    SysProfileSetWriter(RecordingWriter);
    CmsSettings* s = CmsSettingsCreate();
    SysProfile* h = Open();
    ASSERT_NE(h, nullptr);
    struct Case { int id; const char* file; const std::vector<uint8_t>& bytes; std::vector<long> pieces; } cases[] = {
        {CMS_IDS_CHUNK_MONITOR, "Monitor.CC", monitor, {32000, 32000, 6000}},
        {CMS_IDS_CHUNK_SCANNER, "Scanner.CC", scanner, {31}},
        {CMS_IDS_CHUNK_RGB_PRINTER, "PrnRGB.CC", rgb, {32000}},
        {CMS_IDS_CHUNK_CMYK_PRINTER, "PrnCMYK.CC", cmyk, {32000, 32000, 1}},
    };
    for (const Case& c : cases) {
        g_pieces.clear();
        const std::string path = ColorDirPath(c.file);
        EXPECT_EQ(SysProfileExtract(h, c.id, path.c_str()), SYSPROF_OK) << c.file;
        EXPECT_EQ(g_pieces, c.pieces) << c.file;
        EXPECT_TRUE(ReadBytes(path) == c.bytes) << c.file;
        // Asked again: nothing is copied, even when the file has gone meanwhile.
        DeleteFileA(path.c_str());
        g_pieces.clear();
        EXPECT_EQ(SysProfileExtract(h, c.id, path.c_str()), SYSPROF_OK) << c.file;
        EXPECT_TRUE(g_pieces.empty()) << c.file;
        EXPECT_FALSE(Exists(path)) << c.file;
    }
    SysProfileClose(h);

    // The next start-up copies again.
    CmsSettingsDestroy(s);
    // A fresh record after the only one was destroyed is a new start-up, so the pieces repeat the
    // first copy's sizes.
    s = CmsSettingsCreate();
    h = Open();
    g_pieces.clear();
    EXPECT_EQ(SysProfileExtract(h, CMS_IDS_CHUNK_MONITOR, ColorDirPath("Monitor.CC")), SYSPROF_OK);
    EXPECT_EQ(g_pieces, (std::vector<long>{32000, 32000, 6000}));
    EXPECT_TRUE(ReadBytes(colour_ + "Monitor.CC") == monitor);
    // An id with no matching chunk gives SYSPROF_ERR_READ.
    EXPECT_EQ(SysProfileExtract(h, 15057, ColorDirPath("Other.CC")), SYSPROF_ERR_READ);
    SysProfileClose(h);
    CmsSettingsDestroy(s);
}

TEST_F(SystemProfile, AFailedCopyLeavesAnEarlierCopyAndIsTriedAgain)
{
    const std::vector<uint8_t> earlier = Pattern(10, 99);
    const std::string monitorFile = colour_ + "Monitor.CC";
    // Before each row, Monitor.CC holds 10 earlier bytes. A missing chunk, or the row named chunk
    // cut short, fails with SYSPROF_ERR_READ. A writer stopped after 50000 bytes, or a destination
    // in a folder that does not exist, fails with SYSPROF_ERR_WRITE. In every row, Monitor.CC
    // keeps the earlier bytes.
    struct Case { const char* what; std::vector<uint8_t> file; long writeLimit; const char* folder; int want; } cases[] = {
        {"no such chunk", Sp71Builder().Header(Comh()).Build(), -1, nullptr, SYSPROF_ERR_READ},
        {"chunk cut short", Sp71Builder().Chunk("mICC", Pattern(40000), 70000).Build(), -1, nullptr, SYSPROF_ERR_READ},
        {"short write", Sp71Builder().Chunk("mICC", Pattern(70000)).Build(), 50000, nullptr, SYSPROF_ERR_WRITE},
        {"no such folder", Sp71Builder().Chunk("mICC", Pattern(70000)).Build(), -1, "missing\\", SYSPROF_ERR_WRITE},
    };
    SysProfileSetWriter(RecordingWriter);
    for (const Case& c : cases) {
        WriteBytes(monitorFile, earlier);
        WriteSystemProfile(c.file);
        CmsSettings* s = CmsSettingsCreate();
        SysProfile* h = Open();
        // In the missing-folder row the destination lies elsewhere, so Monitor.CC is never the
        // target there.
        const std::string destination = c.folder ? colour_ + c.folder + "Monitor.CC" : monitorFile;
        // The limit applies only to the first attempt; it is set back to none before the retry.
        g_writeLimit = c.writeLimit;
        EXPECT_EQ(SysProfileExtract(h, CMS_IDS_CHUNK_MONITOR, destination.c_str()), c.want) << c.what;
        EXPECT_TRUE(ReadBytes(monitorFile) == earlier) << c.what;
        // Nothing is left beside it.
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((colour_ + "*.tmp").c_str(), &found);
        // gtest builds the message only on failure, which is when a .tmp file was found and found
        // holds its name.
        EXPECT_EQ(find, INVALID_HANDLE_VALUE) << c.what << ": " << found.cFileName;
        if (find != INVALID_HANDLE_VALUE) FindClose(find);
        // Not marked as copied: asked again it is tried again.
        g_pieces.clear();
        g_writeLimit = -1;
        SysProfileExtract(h, CMS_IDS_CHUNK_MONITOR, destination.c_str());
        // The retry is checked only for a short write into an existing folder: pieces written show
        // the failure was not recorded as a finished copy.
        if (c.want == SYSPROF_ERR_WRITE && !c.folder) {
            EXPECT_FALSE(g_pieces.empty()) << c.what;
        }
        SysProfileClose(h);
        CmsSettingsDestroy(s);
    }
    // A null handle gives SYSPROF_ERR_READ, and the earlier file stays as it was.
    EXPECT_EQ(SysProfileCopyChunk(nullptr, "mICC", monitorFile.c_str()), SYSPROF_ERR_READ);
    EXPECT_TRUE(ReadBytes(monitorFile) == earlier);
}
