// Every heap allocation of the library goes to the host allocator.
#include <cstddef>
#include <new>

#include "host/ruvuvu/alloc.h"

// The throwing forms keep the language's promise of a non-null result; the
// library itself creates its objects through the non-throwing forms, whose
// null result it checks.
void* operator new(std::size_t bytes) {
    if (void* block = MyAllocate(bytes)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) {
    if (void* block = MyAllocate(bytes)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return MyAllocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return MyAllocate(bytes); }
void operator delete(void* block) noexcept { MyFree(block); }
void operator delete[](void* block) noexcept { MyFree(block); }
void operator delete(void* block, std::size_t) noexcept { MyFree(block); }
void operator delete[](void* block, std::size_t) noexcept { MyFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { MyFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { MyFree(block); }
