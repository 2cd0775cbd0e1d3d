#pragma once

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Error.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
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

// A file opened for reading and writing and held under an exclusive advisory
// lock on the whole file (flock) until its handle is released. The lock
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

    std::shared_ptr<FileHandle> fileHandle;

    // Opens (creating it with mode 0600 when missing) and locks the file. A
    // blocking open waits for the lock without limit; a non-blocking one fails
    // at once with wouldBlock. Failures: cannotOpenFile, or the locking error
    // itself (the descriptor is closed then).
    static tl::expected<LockedFile, Foundation::Error> open(bool shouldBlock, const std::string& path);

    // The whole content (empty for an empty file).
    tl::expected<Foundation::Data, Foundation::Error> read() const;
    // Replaces the whole content: writes from offset 0, then cuts the file at
    // the end of the new bytes.
    tl::expected<void, Foundation::Error> write(const Foundation::Data& bytes) const;
};

// The errors of a failed system call on a file: domain "NSPOSIXErrorDomain",
// code the errno value.
Foundation::Error posixError(int errorNumber);

} // namespace Quivet
