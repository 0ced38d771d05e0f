#pragma once
// Memory for the large arrays of a listing of hundreds of thousands of files. Each fresh page costs the
// system a fault, and on virtual machines a fault can cost more than the listing written into the page; a
// block of a few megabytes asks for huge pages instead, where the system offers them (otherwise it is
// ordinary memory). Small blocks come from the ordinary heap.
#include <cstddef>
#include <new>

// A block of Bytes; nullptr when there is no memory.
void *AllocateBlock(std::size_t Bytes);
void FreeBlock(void *Block, std::size_t Bytes);

// For std::vector and its kind.
template <typename T> struct TLargeBlockAllocator {
    using value_type = T;
    TLargeBlockAllocator() = default;
    template <typename U> TLargeBlockAllocator(const TLargeBlockAllocator<U> &) { }
    T *allocate(std::size_t N)
    {
        if (N > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        if (void *p = AllocateBlock(N * sizeof(T)))
            return static_cast<T *>(p);
        throw std::bad_alloc();
    }
    void deallocate(T *P, std::size_t N) { FreeBlock(P, N * sizeof(T)); }
    template <typename U> bool operator==(const TLargeBlockAllocator<U> &) const { return true; }
};
