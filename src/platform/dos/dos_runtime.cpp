// What a freestanding build lacks and the program uses: the memory functions, the heap
// behind operator new, a small formatter for snprintf, and the C++ runtime's hooks.
// Running out of memory or string space is the run error of that name.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>

#include "run_error.h"

extern "C" {

// The end of the program's data; the heap grows from there towards the stack.
extern char __heap_start[];

// The string instructions, as the 386 does them fastest (ES = DS in this program).
void* memcpy(void* to, const void* from, std::size_t size) {
    void* target = to;
    asm volatile("rep movsb" : "+D"(target), "+S"(from), "+c"(size) : : "memory");
    return to;
}

void* memmove(void* to, const void* from, std::size_t size) {
    auto* target = static_cast<unsigned char*>(to);
    const auto* source = static_cast<const unsigned char*>(from);
    if (target <= source || target >= source + size) return memcpy(to, from, size);
    // Overlapping with the target above: copied from the end down.
    void* last = target + size - 1;
    const void* lastSource = source + size - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(last), "+S"(lastSource), "+c"(size) : : "memory", "cc");
    return to;
}

void* memset(void* to, int value, std::size_t size) {
    void* target = to;
    asm volatile("rep stosb" : "+D"(target), "+c"(size) : "a"(value) : "memory");
    return to;
}

// The searches and the comparison as one string instruction each: a loop in C takes
// five instructions or more for every byte.
int memcmp(const void* a, const void* b, std::size_t size) {
    if (size == 0) return 0;
    const auto* left = static_cast<const unsigned char*>(a);
    const auto* right = static_cast<const unsigned char*>(b);
    // repe cmpsb stops past the first pair that differs, or past the last pair.
    asm volatile("repe cmpsb" : "+S"(left), "+D"(right), "+c"(size) : : "memory", "cc");
    return left[-1] == right[-1] ? 0 : (left[-1] < right[-1] ? -1 : 1);
}

std::size_t strlen(const char* text) {
    const char* end = text;
    std::size_t count = 0xFFFF;  // the data segment is 64 KB
    asm volatile("repne scasb" : "+D"(end), "+c"(count) : "a"(0) : "memory", "cc");
    return static_cast<std::size_t>(end - text) - 1;
}

void* memchr(const void* where, int value, std::size_t size) {
    if (size == 0) return nullptr;
    const auto* next = static_cast<const unsigned char*>(where);
    // repne scasb stops past the first match, or past the last byte.
    asm volatile("repne scasb" : "+D"(next), "+c"(size) : "a"(value) : "memory", "cc");
    return next[-1] == static_cast<unsigned char>(value) ? const_cast<unsigned char*>(next - 1) : nullptr;
}

void __cxa_pure_virtual() { glypher::raiseRunError(glypher::RunErrorCode::illegalFunctionCall); }

int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }  // the program ends by int 21h 4Ch
void* __dso_handle = nullptr;

// snprintf for the conversions the program uses: %s, %.*s, %c, %d, %u, %X, %x with a
// width and zero padding.
int vsnprintf(char* buffer, std::size_t size, const char* format, va_list arguments) {
    std::size_t length = 0;
    auto put = [&](char c) {
        if (length + 1 < size) buffer[length] = c;
        ++length;
    };
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            put(*p);
            continue;
        }
        ++p;
        bool zeroPad = false;
        if (*p == '0') {
            zeroPad = true;
            ++p;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        int precision = -1;
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                precision = va_arg(arguments, int);
                ++p;
            } else {
                precision = 0;
                while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
            }
        }
        while (*p == 'l' || *p == 'z') ++p;
        char digits[12];
        int count = 0;
        switch (*p) {
            case 's': {
                const char* text = va_arg(arguments, const char*);
                for (int i = 0; text[i] != '\0' && (precision < 0 || i < precision); ++i) put(text[i]);
                continue;
            }
            case 'c': put(static_cast<char>(va_arg(arguments, int))); continue;
            case '%': put('%'); continue;
            case 'd': case 'u': case 'X': case 'x': {
                const bool isSigned = *p == 'd';
                const unsigned base = (*p == 'X' || *p == 'x') ? 16 : 10;
                const char* letters = *p == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
                unsigned value = va_arg(arguments, unsigned);
                bool negative = false;
                if (isSigned && static_cast<int>(value) < 0) {
                    negative = true;
                    value = 0u - value;
                }
                do {
                    digits[count++] = letters[value % base];
                    value /= base;
                } while (value != 0);
                if (negative) put('-');
                for (int i = count; i < width; ++i) put(zeroPad ? '0' : ' ');
                while (count > 0) put(digits[--count]);
                continue;
            }
            default: put('%'); put(*p); continue;
        }
    }
    if (size > 0) buffer[length < size ? length : size - 1] = '\0';
    return static_cast<int>(length);
}

int snprintf(char* buffer, std::size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}

}  // extern "C"

namespace {

// The heap: blocks of a power of two bytes taken from the end of the data upwards,
// each after a word that holds its size class; a freed block goes on the list of its
// class and is given out again to the next request of that class, at once.
constexpr std::size_t stackReserve = 8 * 1024;
constexpr unsigned smallestClass = 3;  // 8 bytes
constexpr unsigned classCount = 17;    // up to 64 KB
struct FreeBlock {
    std::size_t sizeClass;
    FreeBlock* next;
};
char* heapTop = nullptr;
FreeBlock* freeBlocks[classCount] = {};

std::size_t stackPointer() {
    std::uint32_t sp = 0;
    asm volatile("movl %%esp, %0" : "=r"(sp));
    return sp;
}

void* allocate(std::size_t size) {
    unsigned sizeClass = smallestClass;
    while (sizeClass < classCount && (std::size_t{1} << sizeClass) < size) ++sizeClass;
    if (sizeClass >= classCount) glypher::raiseRunError(glypher::RunErrorCode::outOfMemory);
    if (FreeBlock* block = freeBlocks[sizeClass]; block != nullptr) {
        freeBlocks[sizeClass] = block->next;
        return &block->next;
    }
    if (heapTop == nullptr) heapTop = __heap_start;
    const std::size_t needed = sizeof(std::size_t) + (std::size_t{1} << sizeClass);
    const std::size_t top = reinterpret_cast<std::uintptr_t>(heapTop);
    const std::size_t limit = stackPointer() - stackReserve;
    if (top > limit || limit - top < needed) glypher::raiseRunError(glypher::RunErrorCode::outOfMemory);
    auto* block = reinterpret_cast<FreeBlock*>(heapTop);
    block->sizeClass = sizeClass;
    heapTop += needed;
    return &block->next;
}

void release(void* pointer) {
    if (pointer == nullptr) return;
    auto* block = reinterpret_cast<FreeBlock*>(static_cast<char*>(pointer) - sizeof(std::size_t));
    block->next = freeBlocks[block->sizeClass];
    freeBlocks[block->sizeClass] = block;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }

// The standard library's own failures, where a build with exceptions would throw.
namespace std {
void __throw_bad_alloc() { glypher::raiseRunError(glypher::RunErrorCode::outOfMemory); }
void __throw_bad_array_new_length() { glypher::raiseRunError(glypher::RunErrorCode::outOfMemory); }
void __throw_length_error(const char*) { glypher::raiseRunError(glypher::RunErrorCode::outOfStringSpace); }
void __throw_out_of_range_fmt(const char*, ...) { glypher::raiseRunError(glypher::RunErrorCode::illegalFunctionCall); }
void __throw_out_of_range(const char*) { glypher::raiseRunError(glypher::RunErrorCode::illegalFunctionCall); }
void __throw_logic_error(const char*) { glypher::raiseRunError(glypher::RunErrorCode::illegalFunctionCall); }
void __throw_invalid_argument(const char*) { glypher::raiseRunError(glypher::RunErrorCode::illegalFunctionCall); }
void __throw_bad_function_call() { glypher::raiseRunError(glypher::RunErrorCode::illegalFunctionCall); }
}  // namespace std

// The standard library's strings, made here once: the library's binary that would hold
// them is not part of a freestanding build.
#include <string>
template class std::basic_string<char>;

// The balancing of std::map's red-black tree, which the standard library's binary holds
// on other systems. The header node's parent is the root, its left the leftmost node and
// its right the rightmost; a node's colour is false for red, true for black.
#include <bits/stl_tree.h>

namespace std {
namespace {

// A rotation about x: its child on the far side takes its place, and x becomes that
// child's child on the near side. Near = left, far = right rotates left; the mirror
// image rotates right.
using Link = _Rb_tree_node_base* _Rb_tree_node_base::*;
void rotate(_Rb_tree_node_base* x, _Rb_tree_node_base*& root, Link nearSide, Link farSide) {
    _Rb_tree_node_base* const y = x->*farSide;
    x->*farSide = y->*nearSide;
    if (y->*nearSide != nullptr) (y->*nearSide)->_M_parent = x;
    y->_M_parent = x->_M_parent;
    if (x == root) {
        root = y;
    } else if (x == x->_M_parent->*nearSide) {
        x->_M_parent->*nearSide = y;
    } else {
        x->_M_parent->*farSide = y;
    }
    y->*nearSide = x;
    x->_M_parent = y;
}

}  // namespace

_Rb_tree_node_base* _Rb_tree_increment(_Rb_tree_node_base* x) throw() {
    if (x->_M_right != nullptr) {
        x = x->_M_right;
        while (x->_M_left != nullptr) x = x->_M_left;
        return x;
    }
    _Rb_tree_node_base* y = x->_M_parent;
    while (x == y->_M_right) {
        x = y;
        y = y->_M_parent;
    }
    return x->_M_right != y ? y : x;  // past the rightmost node: the header
}

const _Rb_tree_node_base* _Rb_tree_increment(const _Rb_tree_node_base* x) throw() {
    return _Rb_tree_increment(const_cast<_Rb_tree_node_base*>(x));
}

_Rb_tree_node_base* _Rb_tree_decrement(_Rb_tree_node_base* x) throw() {
    if (x->_M_color == _S_red && x->_M_parent->_M_parent == x) return x->_M_right;  // the header: the rightmost
    if (x->_M_left != nullptr) {
        x = x->_M_left;
        while (x->_M_right != nullptr) x = x->_M_right;
        return x;
    }
    _Rb_tree_node_base* y = x->_M_parent;
    while (x == y->_M_left) {
        x = y;
        y = y->_M_parent;
    }
    return y;
}

const _Rb_tree_node_base* _Rb_tree_decrement(const _Rb_tree_node_base* x) throw() {
    return _Rb_tree_decrement(const_cast<_Rb_tree_node_base*>(x));
}

void _Rb_tree_insert_and_rebalance(const bool insertLeft, _Rb_tree_node_base* x, _Rb_tree_node_base* p,
                                   _Rb_tree_node_base& header) throw() {
    _Rb_tree_node_base*& root = header._M_parent;
    x->_M_parent = p;
    x->_M_left = nullptr;
    x->_M_right = nullptr;
    x->_M_color = _S_red;
    if (insertLeft) {
        p->_M_left = x;  // the header's left, when the tree was empty
        if (p == &header) {
            header._M_parent = x;
            header._M_right = x;
        } else if (p == header._M_left) {
            header._M_left = x;
        }
    } else {
        p->_M_right = x;
        if (p == header._M_right) header._M_right = x;
    }
    while (x != root && x->_M_parent->_M_color == _S_red) {
        _Rb_tree_node_base* const grandparent = x->_M_parent->_M_parent;
        // The parent's side of the grandparent is the near side; the uncle stands on the far one.
        const bool parentOnLeft = x->_M_parent == grandparent->_M_left;
        const Link nearSide = parentOnLeft ? &_Rb_tree_node_base::_M_left : &_Rb_tree_node_base::_M_right;
        const Link farSide = parentOnLeft ? &_Rb_tree_node_base::_M_right : &_Rb_tree_node_base::_M_left;
        _Rb_tree_node_base* const uncle = grandparent->*farSide;
        if (uncle != nullptr && uncle->_M_color == _S_red) {
            x->_M_parent->_M_color = _S_black;
            uncle->_M_color = _S_black;
            grandparent->_M_color = _S_red;
            x = grandparent;
        } else {
            if (x == x->_M_parent->*farSide) {
                x = x->_M_parent;
                rotate(x, root, nearSide, farSide);
            }
            x->_M_parent->_M_color = _S_black;
            grandparent->_M_color = _S_red;
            rotate(grandparent, root, farSide, nearSide);
        }
    }
    root->_M_color = _S_black;
}

}  // namespace std

extern "C" int abs(int value) { return value < 0 ? -value : value; }
