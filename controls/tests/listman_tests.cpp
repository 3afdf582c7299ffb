/*
 * Checks KeyedList, a set of byte records keyed by uint32 held in one heap block, by comparing
 * that block byte for byte with a layout built from a std::map. The layout is a 16-byte header
 * (total size, record count, offset table position, key table position), the caller's user area, n
 * + 1 data offsets, the keys in ascending order, then the record data. KeyedListSet inserts,
 * replaces, resizes or, with length 0, removes a record. Each test runs in a fixture that records
 * message boxes and compares the heap's live block count at teardown, so leaks, injected
 * allocation failures and null-list errors are all checked.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <random>
#include <vector>

#include "controls/listman.h"
#include "qheap.h"
#include "test_support.h"

namespace {

using Model = std::map<uint32_t, std::vector<uint8_t>>;

// Little-endian: the low byte is pushed first.
void Put(std::vector<uint8_t>& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The exact block a list of these records must be: header, user area, offsets, keys, data.
std::vector<uint8_t> ExpectedBlock(const Model& model, uint32_t userArea, const std::vector<uint8_t>& user) {
    // For an empty list with a 12-byte user area: offsets 16 + 12 = 28, keys 28 + 4 = 32 (one
    // closing offset), total 32, which is the user + 20 that EmptyListLayout expects.
    const uint32_t n = static_cast<uint32_t>(model.size());
    const uint32_t offsets = 16 + userArea;
    const uint32_t keys = offsets + 4 * (n + 1);
    uint32_t dataSize = 0;
    for (const auto& r : model) dataSize += static_cast<uint32_t>(r.second.size());
    const uint32_t total = keys + 4 * n + dataSize;

    std::vector<uint8_t> b;
    Put(b, total);
    Put(b, n);
    Put(b, offsets);
    Put(b, keys);
    b.insert(b.end(), user.begin(), user.end());
    uint32_t at = keys + 4 * n;
    // Data runs from the largest key down, while the key table below is ascending; the extra
    // offset after the loop marks the end of the data and equals total.
    for (auto r = model.rbegin(); r != model.rend(); ++r) {  // largest key first
        Put(b, at);
        at += static_cast<uint32_t>(r->second.size());
    }
    Put(b, at);
    for (const auto& r : model) Put(b, r.first);  // ascending
    for (auto r = model.rbegin(); r != model.rend(); ++r) b.insert(b.end(), r->second.begin(), r->second.end());
    return b;
}

// Copies exactly list->size bytes, so any slack in the block beyond size is not compared.
std::vector<uint8_t> BlockBytes(KeyedList* list) {
    const uint8_t* p = static_cast<const uint8_t*>(list->data);
    return std::vector<uint8_t>(p, p + list->size);
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> v;
    for (int x : values) v.push_back(static_cast<uint8_t>(x));
    return v;
}

// liveAtStart is read as each test begins; TearDown first turns off any failure still pending from
// QHeapFailAfter, since an armed failure could hit later allocations, then any block still live
// fails the test as a leak.
struct KeyedLists : ::testing::Test {
    BoxRecorder recorder;
    size_t liveAtStart = QHeapLiveBlocks();
    void TearDown() override {
        QHeapFailAfter(-1, 0);
        EXPECT_EQ(QHeapLiveBlocks(), liveAtStart) << "blocks leaked";
    }
};

// A new user area is zero-filled, whatever its size.
TEST_F(KeyedLists, EmptyListLayout) {
    for (uint32_t user : {0u, 12u}) {
        KeyedList* list = KeyedListCreate(user);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(BlockBytes(list), ExpectedBlock({}, user, std::vector<uint8_t>(user, 0)));
        EXPECT_EQ(list->size, user + 20);
        EXPECT_EQ(KeyedListDestroy(list), 1);
    }
}

TEST_F(KeyedLists, LayoutAfterEachOperation) {
    KeyedList* list = KeyedListCreate(4);
    ASSERT_NE(list, nullptr);
    // The user area sits right after the 16-byte header; marking it shows that each insert, resize
    // and removal keeps it where it was.
    memcpy(static_cast<uint8_t*>(list->data) + 16, "USER", 4);
    const std::vector<uint8_t> user = Bytes({'U', 'S', 'E', 'R'});
    Model model;
    struct Step {
        uint32_t key;
        std::vector<uint8_t> data;  // empty: remove
    } steps[] = {
        {5, Bytes({5, 5, 5})},           // first record
        {9, Bytes({9})},                 // inserted before record 0
        {1, Bytes({1, 1})},              // appended
        {7, Bytes({7, 7, 7, 7})},        // inserted in the middle
        {5, Bytes({50, 51, 52, 53, 54, 55})},  // grown
        {5, Bytes({60})},                // shrunk
        {9, Bytes({90})},                // replaced, same length
        {7, {}},                         // removed from the middle
        {3, {}},                         // absent: nothing changes
        {1, {}},                         // last removed
        {9, {}},                         // first removed
        {0, Bytes({0xEE, 0xFF})},        // key 0
        {0xFFFFFFFFu, Bytes({1})},       // largest key
    };
    // A null data pointer with length 0 removes the record; removing the absent key 3 also returns
    // 0 and leaves the block as it was.
    for (const Step& s : steps) {
        EXPECT_EQ(KeyedListSet(list, s.key, s.data.empty() ? nullptr : s.data.data(),
                               static_cast<uint32_t>(s.data.size())),
                  0);
        if (s.data.empty()) {
            model.erase(s.key);
        } else {
            model[s.key] = s.data;
        }
        EXPECT_EQ(BlockBytes(list), ExpectedBlock(model, 4, user)) << "after key " << s.key;
    }
    // None of these valid operations raises a box.
    EXPECT_TRUE(recorder.boxes().empty());
    KeyedListDestroy(list);
}

TEST_F(KeyedLists, OrderOfRecordsAndKeys) {
    KeyedList* list = KeyedListCreate(0);
    for (uint32_t k : {5u, 9u, 1u}) KeyedListSet(list, k, &k, 4);
    std::vector<uint32_t> visited;
    // The visitor sees records in stored order, largest key first, and gets its vector back
    // through the intptr_t argument.
    auto visitor = [](void* data, uint32_t key, uint32_t length, intptr_t user) -> int {
        uint32_t v;
        memcpy(&v, data, 4);
        EXPECT_EQ(v, key);
        EXPECT_EQ(length, 4u);
        reinterpret_cast<std::vector<uint32_t>*>(user)->push_back(key);
        return 1;
    };
    EXPECT_EQ(KeyedListForEach(list, visitor, reinterpret_cast<intptr_t>(&visited)), 3);
    EXPECT_EQ(visited, (std::vector<uint32_t>{9, 5, 1}));
    const uint8_t* b = static_cast<const uint8_t*>(list->data);
    uint32_t keyTable, keys[3];
    // The header word at byte 12 is the key table's position; the keys there are ascending, the
    // reverse of the visit order.
    memcpy(&keyTable, b + 12, 4);
    memcpy(keys, b + keyTable, 12);
    EXPECT_EQ(keys[0], 1u);
    EXPECT_EQ(keys[1], 5u);
    EXPECT_EQ(keys[2], 9u);

    // A visitor that stops at once sees one record; the count is still the whole list.
    visited.clear();
    // Returning 0 ends the walk after the first record, yet the return value is still the record
    // count, 3.
    auto stopper = [](void*, uint32_t key, uint32_t, intptr_t user) -> int {
        reinterpret_cast<std::vector<uint32_t>*>(user)->push_back(key);
        return 0;
    };
    EXPECT_EQ(KeyedListForEach(list, stopper, reinterpret_cast<intptr_t>(&visited)), 3);
    EXPECT_EQ(visited, (std::vector<uint32_t>{9}));

    // The visitor may change bytes in place.
    auto doubler = [](void* data, uint32_t, uint32_t, intptr_t) -> int {
        // The data pointer points into the list's own block, so the change persists: key 9's first
        // byte goes from 9 to 18.
        static_cast<uint8_t*>(data)[0] *= 2;
        return 1;
    };
    KeyedListForEach(list, doubler, 0);
    uint32_t v = 0;
    EXPECT_EQ(KeyedListGet(list, 9, &v, 4), 4);
    EXPECT_EQ(v, 18u);
    KeyedListDestroy(list);
}

TEST_F(KeyedLists, GetAndHas) {
    KeyedList* list = KeyedListCreate(0);
    std::vector<uint8_t> record(32);
    for (int i = 0; i < 32; ++i) record[i] = static_cast<uint8_t>(i + 1);
    KeyedListSet(list, 42, record.data(), 32);

    uint8_t buffer[64];
    memset(buffer, 0xCC, sizeof buffer);
    // Get copies at most the buffer length and returns the bytes copied, leaving buffer[4]
    // untouched; with a large buffer it copies all 32.
    EXPECT_EQ(KeyedListGet(list, 42, buffer, 4), 4);
    EXPECT_EQ(memcmp(buffer, record.data(), 4), 0);
    EXPECT_EQ(buffer[4], 0xCC);
    EXPECT_EQ(KeyedListGet(list, 42, buffer, 64), 32);
    // A negative buffer length or an absent key gives 0.
    EXPECT_EQ(KeyedListGet(list, 42, nullptr, 100), 32);  // the length without copying
    EXPECT_EQ(KeyedListGet(list, 42, buffer, -5), 0);
    EXPECT_EQ(KeyedListGet(list, 41, buffer, 64), 0);
    // Has on a null list just answers 0, whereas Get, Set and ForEach each return -1 and raise one
    // box, recorded in that call order.
    EXPECT_EQ(KeyedListHas(nullptr, 42), 0);
    EXPECT_TRUE(recorder.boxes().empty());
    EXPECT_EQ(KeyedListGet(nullptr, 42, buffer, 64), -1);
    EXPECT_EQ(KeyedListSet(nullptr, 42, buffer, 4), -1);
    EXPECT_EQ(KeyedListForEach(nullptr, nullptr, 0), -1);
    ASSERT_EQ(recorder.boxes().size(), 3u);
    EXPECT_EQ(recorder.boxes()[0].caption, "Velloran!  Condition #1001-LISTMAN-2945");
    EXPECT_EQ(recorder.boxes()[1].caption, "Velloran!  Condition #1001-LISTMAN-3011");
    EXPECT_EQ(recorder.boxes()[2].caption, "Velloran!  Condition #1001-LISTMAN-2821");
    // Clears the shared box record so the next checks start from none.
    RecordedBoxes().clear();
    EXPECT_EQ(KeyedListHas(list, 42), 1);
    EXPECT_EQ(KeyedListHas(list, 43), 0);
    EXPECT_EQ(KeyedListHas(nullptr, 42), 0);

    // Without data an inserted record is zero-filled.
    EXPECT_EQ(KeyedListSet(list, 100, nullptr, 6), 0);
    EXPECT_EQ(KeyedListGet(list, 100, buffer, 64), 6);
    EXPECT_EQ(memcmp(buffer, "\0\0\0\0\0\0", 6), 0);
    KeyedListDestroy(list);
}

TEST_F(KeyedLists, RandomSequenceAgainstMap) {
    // The fixed seed makes the 3000 steps repeatable; keys 0 to 39 make replacements frequent, and
    // a third of the steps have length 0 and remove a record.
    std::mt19937 random(1234);
    KeyedList* list = KeyedListCreate(8);
    ASSERT_NE(list, nullptr);
    const std::vector<uint8_t> user(8, 0);
    Model model;
    for (int step = 0; step < 3000; ++step) {
        const uint32_t key = random() % 40;
        const uint32_t length = random() % 3 == 0 ? 0 : 1 + random() % 24;
        std::vector<uint8_t> data(length);
        for (auto& byte : data) byte = static_cast<uint8_t>(random());
        ASSERT_EQ(KeyedListSet(list, key, data.data(), length), 0);
        if (length) {
            model[key] = data;
        } else {
            model.erase(key);
        }
        // ASSERT stops at the first step whose block differs, naming the step, because later steps
        // would all differ too.
        ASSERT_EQ(BlockBytes(list), ExpectedBlock(model, 8, user)) << "step " << step;
        const uint32_t probe = random() % 40;
        uint8_t buffer[32];
        auto found = model.find(probe);
        EXPECT_EQ(KeyedListHas(list, probe), found != model.end() ? 1 : 0);
        EXPECT_EQ(KeyedListGet(list, probe, buffer, sizeof buffer),
                  found != model.end() ? int32_t(found->second.size()) : 0);
    }
    KeyedListDestroy(list);
}

TEST_F(KeyedLists, FailuresRaiseTheBoxAndKeepTheList) {
    // With the heap made to fail, Create returns null and raises one box.
    QHeapFailAfter(0, 0);
    EXPECT_EQ(KeyedListCreate(0), nullptr);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].caption, "Velloran!  Condition #1000-LISTMAN-2529");

    KeyedList* list = KeyedListCreate(0);
    ASSERT_NE(list, nullptr);
    const uint8_t a[] = {1, 2, 3};
    KeyedListSet(list, 10, a, 3);
    KeyedListSet(list, 20, a, 2);
    const std::vector<uint8_t> before = BlockBytes(list);

    struct Case {
        const char* what;
        uint32_t key;
        uint32_t length;
    } growing[] = {{"insert", 15, 4}, {"append", 1, 4}, {"grow", 10, 9}};
    for (const Case& c : growing) {
        RecordedBoxes().clear();
        QHeapFailAfter(0, 0);
        uint8_t data[16] = {};
        EXPECT_EQ(KeyedListSet(list, c.key, data, c.length), -1) << c.what;
        ASSERT_EQ(recorder.boxes().size(), 1u) << c.what;
        EXPECT_EQ(recorder.boxes()[0].caption, "Velloran!  Condition #1002-LISTMAN-0720") << c.what;
        EXPECT_EQ(recorder.boxes()[0].text,
                  "Unexpected condition encountered.  Please refer to the Technical Support Help.");
        // A failed Set leaves every byte of the block as it was.
        EXPECT_EQ(BlockBytes(list), before) << c.what;
    }

    // A list that cannot give memory back still describes its content exactly.
    RecordedBoxes().clear();
    // Removal works even though the heap fails, with no box; the block may keep unused bytes past
    // the new contents, so only its prefix must match.
    QHeapFailAfter(0, 0);
    EXPECT_EQ(KeyedListSet(list, 10, nullptr, 0), 0);
    EXPECT_TRUE(recorder.boxes().empty());
    EXPECT_EQ(KeyedListHas(list, 10), 0);
    EXPECT_EQ(KeyedListGet(list, 20, nullptr, 10), 2);
    Model model{{20, {1, 2}}};
    std::vector<uint8_t> expected = ExpectedBlock(model, 0, {});
    const std::vector<uint8_t> block = BlockBytes(list);
    ASSERT_GE(block.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + expected.size()), expected);
    // The next successful Set leaves the block exactly the size of its contents again.
    EXPECT_EQ(KeyedListSet(list, 30, a, 3), 0);  // and goes on working
    model[30] = {1, 2, 3};
    expected = ExpectedBlock(model, 0, {});
    EXPECT_EQ(BlockBytes(list), expected);

    // Totals beyond 2 GB fail without a box.
    RecordedBoxes().clear();
    // Both lengths return -1 and raise no box, unlike the allocation failures above.
    EXPECT_EQ(KeyedListSet(list, 40, nullptr, 0x7FFFFFF0u), -1);
    EXPECT_EQ(KeyedListSet(list, 40, nullptr, 0x90000000u), -1);
    EXPECT_TRUE(recorder.boxes().empty());
    KeyedListDestroy(list);
}

}  // namespace
