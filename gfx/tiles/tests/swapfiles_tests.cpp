// Swap files on Windows: where they are made and when they go, file errors as failures, making and
// destroying caches, and one cache shared by two threads under its critical section.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cache_support.h"
#include "engine.h"
#include "swapfiles.h"
#include "tiles.h"

using namespace tiletest;

namespace {

// Bytes in one tile block, used as the size of every test buffer.
constexpr int B = kTileBlockBytes;

// A folder of its own under the system's temporary folder.
class SwapFolder {
public:
    // GetTempFileNameA makes an empty file with a fresh name. Deleting it and making a folder
    // under that same name gives a folder no other run is using. None of these calls is checked
    // for failure.
    SwapFolder()
    {
        char temp[MAX_PATH], name[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        GetTempFileNameA(temp, "swt", 0, name);
        DeleteFileA(name);
        CreateDirectoryA(name, nullptr);
        path_ = name;
    }
    // RemoveDirectoryA removes only an empty folder, so any swap file left behind keeps the folder
    // in place.
    ~SwapFolder() { RemoveDirectoryA(path_.c_str()); }
    const char* path() const { return path_.c_str(); }
    // Lists plain files only, skipping "." and ".." and any subfolder. The list is empty if the
    // folder cannot be searched.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA f;
        HANDLE h = FindFirstFileA((path_ + "\\*").c_str(), &f);
        if (h == INVALID_HANDLE_VALUE) return names;
        do {
            if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(f.cFileName);
        } while (FindNextFileA(h, &f));
        FindClose(h);
        return names;
    }

private:
    std::string path_;
};

// Random bytes from a fixed seed: the same seed gives the same block again, and the tests below
// expect such a block to be stored raw, in class 0.
std::vector<uint8_t> Busy(uint32_t seed)
{
    std::vector<uint8_t> b(B);
    std::mt19937 rng(seed);
    for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
    return b;
}

// Each byte rises by one along a 256-byte row and by one more each row. This regular pattern is
// the kind the test expects to pack into a class above 0.
std::vector<uint8_t> Smooth(uint32_t seed)
{
    std::vector<uint8_t> b(B);
    for (int i = 0; i < B; ++i) b[i] = static_cast<uint8_t>(i / 256 + i % 256 + seed);
    return b;
}

class SwapFilesTest : public ::testing::Test {
protected:
    // Every test needs a running engine. TearDown turns off any armed write failure before the
    // engine stops.
    void SetUp() override { ASSERT_EQ(EngineInit(), 1); }
    void TearDown() override
    {
        TileSwapFailWritesAfter(-1);
        EngineTerm();
    }
};

TEST_F(SwapFilesTest, FilesAreMadeInTheFolderPerClassAndVanishWithTheStore)
{
    SwapFolder folder;
    {
        // Five raw tiles at two per file need three files. Tiles 0–1 go in file 0 and 2–3 in file
        // 1, with tile 3 at offset B; tile 4 starts file 2 at offset 0.
        TileSwapFiles store(folder.path(), 1, 2);   // two slots a file
        EXPECT_STREQ(store.Folder(), folder.path());
        int solid;
        std::vector<StoreSlot*> raw;
        for (uint32_t i = 0; i < 5; ++i) {
            std::vector<uint8_t> b = Busy(i);
            // A null slot asks the store for a new slot; 256 is the row length in bytes.
            raw.push_back(store.WriteTile(nullptr, b.data(), 256, 5, &solid));
            ASSERT_NE(raw.back(), nullptr);
            EXPECT_EQ(raw.back()->sizeClass, 0);
        }
        EXPECT_EQ(store.classes[0].containerCount, 3);
        EXPECT_EQ(raw[4]->container, 2);
        EXPECT_EQ(raw[4]->offset, 0u);
        EXPECT_EQ(raw[3]->offset, static_cast<uint32_t>(B));
        std::vector<uint8_t> s = Smooth(1);
        // The packed tile gets a file of its own class, which makes four files in all.
        StoreSlot* packed = store.WriteTile(nullptr, s.data(), 256, 5, &solid);
        ASSERT_NE(packed, nullptr);
        EXPECT_GT(packed->sizeClass, 0);
        std::vector<std::string> files = folder.Files();
        EXPECT_EQ(files.size(), 4u) << "three files of raw tiles and one of the packed tile's class";
        for (const std::string& f : files) EXPECT_EQ(f.substr(0, 3), "swp") << f;
        // Each file is the store's alone while it lives.
        const std::string one = std::string(folder.path()) + "\\" + files[0];
        // Even asking to share every kind of access, the open fails because the store's handle
        // does not share reading.
        HANDLE h = CreateFileA(one.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        std::vector<uint8_t> back(B);
        // ReadTile gives 1 on success, and the bytes match the block the tile was written from.
        ASSERT_EQ(store.ReadTile(raw[2], back.data(), 256, 5), 1);
        EXPECT_EQ(back, Busy(2));
    }
    EXPECT_TRUE(folder.Files().empty()) << "closing a swap file deletes it";
}

TEST_F(SwapFilesTest, AFileThatFailsFailsTheReadAndTheWrite)
{
    SwapFolder folder;
    // Compression is off and a file holds four slots, so the one tile goes raw into file 0.
    TileSwapFiles store(folder.path(), 0, 4);
    int solid;
    std::vector<uint8_t> b = Busy(7);
    StoreSlot* slot = store.WriteTile(nullptr, b.data(), 256, 5, &solid);
    ASSERT_NE(slot, nullptr);
    // The handle goes away under the store: every file operation throws, which ends each call
    // with a failure and leaves the block alone.
    store.File(0, 0)->Abort();
    std::vector<uint8_t> back(B, 0x11);
    // The read fails with 0 and the rewrite gives null. The "again" buffer still equals Busy(8),
    // so the failed write did not alter the caller's block.
    EXPECT_EQ(store.ReadTile(slot, back.data(), 256, 5), 0);
    std::vector<uint8_t> again = Busy(8);
    EXPECT_EQ(store.WriteTile(slot, again.data(), 256, 5, &solid), nullptr);
    EXPECT_EQ(again, Busy(8));
    EXPECT_TRUE(slot->flags & SlotFree) << "the slot it failed to write is free again";
}

TEST_F(SwapFilesTest, CachesAreMadeForRealFoldersAndDestroyedOnlyWhenEmpty)
{
    SwapFolder folder;
    // A count of chunks at or below zero is refused, as are a missing path and a path naming a
    // plain file. Destroying a null cache counts as success.
    EXPECT_EQ(TileCacheCreate(0, folder.path(), 1), nullptr) << "no chunks";
    EXPECT_EQ(TileCacheCreate(-3, folder.path(), 1), nullptr);
    const std::string missing = std::string(folder.path()) + "\\missing";
    EXPECT_EQ(TileCacheCreate(4, missing.c_str(), 1), nullptr) << "a folder that is not there";
    const std::string file = std::string(folder.path()) + "\\plain.txt";
    // The file is made only so its path can be offered as a folder; it is deleted once the check
    // is done.
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    EXPECT_EQ(TileCacheCreate(4, file.c_str(), 1), nullptr) << "a file is not a folder";
    DeleteFileA(file.c_str());
    EXPECT_EQ(TileCacheDestroy(nullptr), 1);

    // The chunk count becomes the memory store's base limit, the strip unit is one chunk's bytes,
    // and the compress flag goes to the swap store.
    TileFileCache* cache = TileCacheCreate(4, folder.path(), 1);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->memoryStore->baseChunkLimit, 4);
    EXPECT_EQ(cache->memoryStore->stripUnit, static_cast<uint32_t>(kTileChunkBytes));
    EXPECT_EQ(cache->swapStore->compress, 1);
    // Installing makes this cache the global tileCache and sets tileThreshold to the value given.
    ASSERT_EQ(TileCacheInstall(cache, 1000), 1);
    EXPECT_EQ(tileThreshold, 1000u);
    GfxImage* im = ImageAlloc(IMAGE_GREY, 600, 600, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
    ASSERT_NE(im, nullptr);
    // While an image using the cache lives, destroy refuses with 0 and the cache stays installed.
    EXPECT_EQ(TileCacheDestroy(cache), 0) << "a tiled image lives";
    EXPECT_EQ(tileCache, cache);
    ImageFree(im);
    // Once the image is gone, destroying the installed cache also clears tileCache and puts
    // tileThreshold back to 0.
    EXPECT_EQ(TileCacheDestroy(cache), 1);
    EXPECT_EQ(tileCache, nullptr) << "destroying the installed cache removes it";
    EXPECT_EQ(tileThreshold, 0u);
    // Without a folder the system's temporary folder takes the files.
    TileFileCache* temp = TileCacheCreate(1, nullptr, 0);
    ASSERT_NE(temp, nullptr);
    char system[MAX_PATH];
    GetTempPathA(MAX_PATH, system);
    // The folder matches GetTempPathA's string exactly, trailing backslash included.
    EXPECT_STREQ(temp->SwapFiles()->Folder(), system);
    EXPECT_EQ(TileCacheDestroy(temp), 1);
}

// Two threads lock, write and read back tiles of their own images through one cache whose three
// chunks they share: every lock may evict the other thread's tiles.  Under the cache's critical
// section each tile reads back what its thread last wrote.
struct Worker {
    GfxImage* image;
    uint32_t seed;
    // `failures` counts both locks that failed and reads that found the wrong byte; `checked`
    // counts the reads that were compared.
    int failures = 0, checked = 0;
};

// Runs 1500 random steps on one image. Each step picks a tile and, on a coin toss, either locks it
// for writing and fills it with a new value, or reads it back if it was written before.
DWORD WINAPI Work(LPVOID arg)
{
    auto* w = static_cast<Worker*>(arg);
    GfxImage* im = w->image;
    const int tiles = im->tilesAcross * im->tilesDown;
    // A zero means the tile was never written by this thread. Written values are forced odd by `|
    // 1`, so they are never zero.
    std::vector<uint8_t> last(static_cast<size_t>(tiles), 0);
    std::mt19937 rng(w->seed);
    for (int i = 0; i < 1500; ++i) {
        const int k = static_cast<int>(rng() % static_cast<uint32_t>(tiles));
        ImageTile* t = &im->tileRows[k / im->tilesAcross][k % im->tilesAcross];
        if (rng() % 2) {
            if (!TileLockWrite(t)) {
                ++w->failures;
                continue;
            }
            last[k] = static_cast<uint8_t>(rng() | 1);
            // The tile covers rowBytes × (top − bottom + 1) bytes, which takes top to be the
            // higher row index.
            std::memset(t->data, last[k], static_cast<size_t>(t->rowBytes) * (t->bounds.top - t->bounds.bottom + 1));
            TileUnlock(t);
        } else if (last[k]) {
            if (!TileLockRead(t)) {
                ++w->failures;
                continue;
            }
            const uint8_t* p = t->data;
            const size_t n = static_cast<size_t>(t->rowBytes) * (t->bounds.top - t->bounds.bottom + 1);
            bool same = true;
            // Only every 61st byte is compared, which still catches a tile holding another value.
            for (size_t j = 0; j < n; j += 61) same &= p[j] == last[k];
            TileUnlock(t);
            if (!same) ++w->failures;
            ++w->checked;
        }
    }
    return 0;
}

TEST_F(SwapFilesTest, TwoThreadsShareOneCache)
{
    for (int compress : {0, 1}) {
        SCOPED_TRACE(compress);
        // Three chunks are shared by two 1024 × 1024 images, and a threshold of 0 is installed.
        TileFileCache* cache = TileCacheCreate(3, nullptr, compress);
        ASSERT_EQ(TileCacheInstall(cache, 0), 1);
        Worker a{ImageAlloc(IMAGE_GREY, 1024, 1024, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr), 1};
        Worker b{ImageAlloc(IMAGE_GREY, 1024, 1024, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr), 2};
        HANDLE threads[2] = {CreateThread(nullptr, 0, Work, &a, 0, nullptr), CreateThread(nullptr, 0, Work, &b, 0, nullptr)};
        // Both threads must finish before their counts are read and the images freed.
        WaitForMultipleObjects(2, threads, TRUE, INFINITE);
        CloseHandle(threads[0]);
        CloseHandle(threads[1]);
        EXPECT_EQ(a.failures, 0);
        EXPECT_EQ(b.failures, 0);
        // At least 500 compared reads in all makes sure the check is not empty.
        EXPECT_GT(a.checked + b.checked, 500);
        // A recursion count of 0 shows that neither thread left the critical section entered.
        EXPECT_EQ(cache->guard.m_sect.RecursionCount, 0);
        ImageFree(a.image);
        ImageFree(b.image);
        EXPECT_EQ(TileCacheDestroy(cache), 1);
    }
}

}  // namespace
