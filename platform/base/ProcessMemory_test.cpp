#include "platform/base/ProcessMemory.h"

#include <QByteArray>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

// Where the C library's own allocator serves the program.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KESTROVA_LIBC_ALLOCATOR 1
#include <malloc.h>
#endif

#include <gtest/gtest.h>

namespace {

#if defined(KESTROVA_LIBC_ALLOCATOR)
// The arenas the C library's allocator has made so far: malloc_info lists one heap per arena.
int Arenas() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (stream == nullptr)
        return -1;
    malloc_info(0, stream);
    std::fclose(stream);
    const int count = int(QByteArray(text, qsizetype(size)).count("<heap nr="));
    std::free(text);
    return count;
}
#endif

} // namespace

// The settings hold for the whole process, so one test checks them in order.
TEST(ProcessMemory, PicturesGoBackToTheSystemAndThreadsShareFewArenas) {
#if !defined(KESTROVA_LIBC_ALLOCATOR)
    GTEST_SKIP() << "the C library's own allocator is not in use";
#else
    const int before = Arenas();
    ASSERT_GT(before, 0);
    TuneAllocator();

    // A picture-sized block comes from the system each time, also after one was freed (which
    // otherwise raises the threshold, so that the next comes from an arena and stays there).
    const std::size_t picture = std::size_t(AllocatorMapThreshold) * 3;
    for (int i = 0; i < 2; ++i) {
        const std::size_t mapped = mallinfo2().hblks;
        void* block = std::malloc(picture);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(mallinfo2().hblks, mapped + 1) << "allocation " << i + 1;
        std::free(block);
        EXPECT_EQ(mallinfo2().hblks, mapped) << "free " << i + 1;
    }

    // Threads that allocate at the same time would each get an arena of their own without the
    // limit; an arena left by an earlier thread is reused, so the count never drops.
    constexpr int Threads = 12;
    std::barrier together(Threads);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back([&together] {
            together.arrive_and_wait();
            void* picture = std::malloc(64 * 1024);
            together.arrive_and_wait();
            std::free(picture);
        });
    for (std::thread& thread : threads)
        thread.join();
    const char* environment = std::getenv("MALLOC_ARENA_MAX");
    const int limit = environment != nullptr ? std::atoi(environment) : AllocatorArenas;
    EXPECT_LE(Arenas(), std::max(before, limit));
    // Handing freed memory back leaves the allocator usable.
    ReturnFreedMemory();
    void* again = std::malloc(1 << 20);
    EXPECT_NE(again, nullptr);
    std::free(again);
#endif
}
