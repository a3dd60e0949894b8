// One owner for every Win32 HANDLE: closed when the owner goes, moved but never copied.
#pragma once

#include <utility>

#include "windows_api.h"

namespace glypher::platform {

class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ~ScopedHandle() { reset(); }
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    // CreateFile gives INVALID_HANDLE_VALUE on failure, most other calls a null handle.
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, nullptr); }
    // Closes the handle now; false when CloseHandle reports a failure.
    bool reset() {
        const HANDLE handle = release();
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
        return ::CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_ = nullptr;
};

// FindFirstFile's search handle, closed with FindClose.
class ScopedFindHandle {
public:
    explicit ScopedFindHandle(HANDLE handle) : handle_(handle) {}
    ~ScopedFindHandle() {
        if (valid()) ::FindClose(handle_);
    }
    ScopedFindHandle(const ScopedFindHandle&) = delete;
    ScopedFindHandle& operator=(const ScopedFindHandle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace glypher::platform
