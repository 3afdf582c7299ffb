// CWorkPool's scratch memory: each thread's own, kept between requests that fit and between runs,
// aligned.
#include "foundation/CWorkPool.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

bool Aligned(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 63) == 0; }

// The pool with a given thread count, put back as it was after the test.
struct Threads {
    explicit Threads(const char* n) {
        CWorkPool::Stop();
        SetEnvironmentVariableA("FILTER_THREADS", n);
    }
    ~Threads() {
        CWorkPool::Stop();
        SetEnvironmentVariableA("FILTER_THREADS", nullptr);
    }
};

}  // namespace

// A thread keeps its block while its requests fit and gets a larger one when they do not; Stop
// leaves a block of a few megabytes with its thread for the next run. Writing the whole block is
// safe.
TEST(WorkPoolScratch, AThreadKeepsItsBlockWhileRequestsFit) {
    Threads threads("1");
    unsigned char* first = CWorkPool::Scratch(1000);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Aligned(first));
    std::memset(first, 0xA5, 1000);
    EXPECT_EQ(CWorkPool::Scratch(10), first);
    EXPECT_EQ(CWorkPool::Scratch(1000), first);
    unsigned char* larger = CWorkPool::Scratch(1 << 20);
    ASSERT_NE(larger, nullptr);
    EXPECT_TRUE(Aligned(larger));
    std::memset(larger, 0x5A, 1 << 20);
    EXPECT_EQ(CWorkPool::Scratch(4096), larger);
    CWorkPool::Stop();
    EXPECT_EQ(CWorkPool::Scratch(64), larger);
    unsigned char* huge = CWorkPool::Scratch(6 << 20);
    ASSERT_NE(huge, nullptr);
    std::memset(huge, 3, 6 << 20);
    CWorkPool::Stop();
    unsigned char* again = CWorkPool::Scratch(64);
    ASSERT_NE(again, nullptr);
    std::memset(again, 1, 64);
}

// The parts of a run on several threads get one block per thread: no two threads share one, and
// a thread's parts see its own bytes from part to part.
TEST(WorkPoolScratch, EachThreadOfARunHasItsOwnBlock) {
    Threads threads("4");
    std::mutex lock;
    std::vector<std::pair<DWORD, unsigned char*>> seen;
    bool intact = true;
    for (int round = 0; round < 20; ++round) {
        CWorkPool::Run(64, [&](long part) {
            unsigned char* s = CWorkPool::Scratch(4096);
            if (!s) return;
            const unsigned char mark = static_cast<unsigned char>(GetCurrentThreadId());
            std::memset(s, mark, 4096);
            Sleep(0);
            bool same = true;
            for (int k = 0; k < 4096; ++k) same = same && s[k] == mark;
            std::lock_guard<std::mutex> guard(lock);
            intact = intact && same;
            seen.emplace_back(GetCurrentThreadId(), s);
            (void)part;
        });
    }
    ASSERT_EQ(seen.size(), 20u * 64u);
    EXPECT_TRUE(intact);
    std::set<DWORD> ids;
    std::set<unsigned char*> blocks;
    for (const auto& s : seen) {
        ids.insert(s.first);
        blocks.insert(s.second);
    }
    // One block a thread, none shared.
    EXPECT_EQ(ids.size(), blocks.size());
    for (const auto& s : seen) {
        for (const auto& t : seen) {
            if (s.second == t.second) {
                ASSERT_EQ(s.first, t.first);
            }
        }
    }
}

// A part's exception reaches the caller (in the caller's own module, after every other part ran),
// with its type; a part made to fail inside the library (the tests' hook) throws std::bad_alloc for
// want of memory, else SPartFailed with the library's words.
TEST(WorkPool, AFailedPartReachesTheCaller) {
    struct Failure {
        const char* name;
        void (*hook)(long part);
        const char* words;  // null: std::bad_alloc
    };
    const Failure failures[] = {
        {"memory", [](long part) { if (part == 2) throw std::bad_alloc(); }, nullptr},
        {"another error", [](long part) { if (part == 2) throw std::runtime_error("the hook's failure"); },
         "a part of the work failed: the hook's failure"},
        {"no standard type", [](long part) { if (part == 2) throw 7; },
         "a part of the work failed: an error of no known kind"},
    };
    for (const char* n : {"1", "4"}) {
        SCOPED_TRACE(n);
        Threads threads(n);
        std::atomic<int> runs{0};
        EXPECT_THROW(CWorkPool::Run(16, [&](long part) {
                         runs += 1;
                         if (part == 3) throw std::bad_alloc();
                     }),
                     std::bad_alloc);
        EXPECT_EQ(runs.load(), 16);
        for (const Failure& f : failures) {
            SCOPED_TRACE(f.name);
            CWorkPool::SetPartHook(f.hook);
            std::string words = "(none)";
            bool memory = false;
            try {
                CWorkPool::Run(8, [](long) {});
            } catch (const CWorkPool::SPartFailed& e) {
                words = e.what();
            } catch (const std::bad_alloc&) {
                memory = true;
            }
            CWorkPool::SetPartHook(nullptr);
            EXPECT_EQ(memory, f.words == nullptr);
            if (f.words) {
                EXPECT_EQ(words, f.words);
            }
        }
        runs = 0;
        CWorkPool::Run(8, [&](long) { runs += 1; });
        EXPECT_EQ(runs.load(), 8);
    }
}
