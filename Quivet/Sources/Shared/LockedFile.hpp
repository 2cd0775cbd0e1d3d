#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace Quivet {

// An open file descriptor, closed when the handle is released.
class FileHandle {
public:
    explicit FileHandle(int fileDescriptor) : fileDescriptor_(fileDescriptor) {}
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int fileDescriptor() const { return fileDescriptor_; }

private:
    int fileDescriptor_;
};

// What tells one version of a file from another: a write replaces the file
// (a new file renamed over it), so the identity of what is on disk changes.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file held under an exclusive advisory lock (flock) until its handle is
// released. The lock is taken on a side file beside it, the path with ".lock"
// appended, because writes replace the file itself: the new content goes to a
// temporary file that is renamed over it, so that a process killed while
// writing leaves the old content or the new one, never a mix (writeInPlace
// is the exception, for appends that readers recover from). The lock
// excludes every other open of the file that locks it, in this process or in
// another one.
struct LockedFile {
    // Why a lock could not be taken. Errors of this library carry the index of
    // their case as platform error code.
    struct LockingError {
        struct InvalidFileDescriptor {
            std::int32_t fileDescriptor = 0;
            friend bool operator==(const InvalidFileDescriptor&, const InvalidFileDescriptor&) = default;
        };
        struct InvalidOperation {
            std::int32_t operation = 0;
            friend bool operator==(const InvalidOperation&, const InvalidOperation&) = default;
        };
        struct Unknown {
            friend bool operator==(const Unknown&, const Unknown&) = default;
        };
        struct KernelOutOfMemory {
            friend bool operator==(const KernelOutOfMemory&, const KernelOutOfMemory&) = default;
        };
        struct WouldBlock {
            friend bool operator==(const WouldBlock&, const WouldBlock&) = default;
        };
        struct InterruptedWhileWaiting {
            friend bool operator==(const InterruptedWhileWaiting&, const InterruptedWhileWaiting&) = default;
        };

        std::variant<InvalidFileDescriptor, InvalidOperation, Unknown, KernelOutOfMemory, WouldBlock, InterruptedWhileWaiting>
            value;

        static LockingError invalidFileDescriptor(std::int32_t fd) { return {InvalidFileDescriptor{fd}}; }
        static LockingError invalidOperation(std::int32_t operation) { return {InvalidOperation{operation}}; }
        static LockingError unknown() { return {Unknown{}}; }
        static LockingError kernelOutOfMemory() { return {KernelOutOfMemory{}}; }
        static LockingError wouldBlock() { return {WouldBlock{}}; }
        static LockingError interruptedWhileWaiting() { return {InterruptedWhileWaiting{}}; }

        std::string description() const;
        Foundation::Error asError() const;

        friend bool operator==(const LockingError&, const LockingError&) = default;
    };

    struct Error {
        struct CannotOpenFile {
            std::int32_t errno_ = 0;
            friend bool operator==(const CannotOpenFile&, const CannotOpenFile&) = default;
        };
        struct LockingErrorCase {
            LockingError error;
            friend bool operator==(const LockingErrorCase&, const LockingErrorCase&) = default;
        };
        struct UnlockingError {
            LockingError error;
            friend bool operator==(const UnlockingError&, const UnlockingError&) = default;
        };
        struct CannotReadData {
            friend bool operator==(const CannotReadData&, const CannotReadData&) = default;
        };

        std::variant<CannotOpenFile, LockingErrorCase, UnlockingError, CannotReadData> value;

        static Error cannotOpenFile(std::int32_t errorNumber) { return {CannotOpenFile{errorNumber}}; }
        static Error lockingError(LockingError error) { return {LockingErrorCase{error}}; }
        static Error unlockingError(LockingError error) { return {UnlockingError{error}}; }
        static Error cannotReadData() { return {CannotReadData{}}; }

        std::string description() const;
        Foundation::Error asError() const;

        friend bool operator==(const Error&, const Error&) = default;
    };

    // The locked side file; releasing it releases the lock.
    std::shared_ptr<FileHandle> fileHandle;
    // The file itself.
    std::string path;

    // Opens (creating them with mode 0600 when missing) and locks the file. A
    // blocking open waits for the lock without limit; a non-blocking one fails
    // at once with wouldBlock. Failures: cannotOpenFile, or the locking error
    // itself (the descriptor is closed then).
    static tl::expected<LockedFile, Foundation::Error> open(bool shouldBlock, const std::string& path);

    // The whole content (empty for an empty file).
    tl::expected<Foundation::Data, Foundation::Error> read() const;
    // Replaces the whole content at once (a temporary file beside it, renamed
    // over it), mode 0600.
    tl::expected<void, Foundation::Error> write(const Foundation::Data& bytes) const;
    tl::expected<void, Foundation::Error> write(std::span<const std::uint8_t> bytes) const;
    // Writes the bytes over the file's own content from `offset` on (the file
    // grows when they reach past its end) and waits for the disk, without
    // replacing the file. Not atomic: a kill or a loss of power may leave a
    // part of the bytes, so it suits only changes whose cut-short form the
    // readers of the file recover from.
    tl::expected<void, Foundation::Error> writeInPlace(std::int64_t offset, std::span<const std::uint8_t> bytes) const;
    // The identity of the file on disk now; none when it cannot be read.
    std::optional<FileIdentity> identity() const;
};

// The errors of a failed system call on a file: domain "NSPOSIXErrorDomain",
// code the errno value.
Foundation::Error posixError(int errorNumber);

} // namespace Quivet
