#include "LargeBlocks.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace
{

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this a block stays on the heap: a huge page for it would cost more memory than faults saved.
constexpr std::size_t kLarge = kHugePage / 4;

std::size_t mappedSize(std::size_t Bytes)
{
    return (Bytes + kHugePage - 1) & ~(kHugePage - 1);
}

} // namespace

void *AllocateBlock(std::size_t Bytes)
{
    if (Bytes < kLarge)
        return std::malloc(Bytes ? Bytes : 1);
    const std::size_t size = mappedSize(Bytes);
    // Mapped one huge page more, then trimmed to a huge page's boundary: only aligned ranges get huge pages.
    void *raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const std::uintptr_t tail = start + size + kHugePage - (aligned + size))
        ::munmap(reinterpret_cast<void *>(aligned + size), tail);
    ::madvise(reinterpret_cast<void *>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(aligned);
}

void FreeBlock(void *Block, std::size_t Bytes)
{
    if (!Block)
        return;
    if (Bytes < kLarge)
        std::free(Block);
    else
        ::munmap(Block, mappedSize(Bytes));
}
