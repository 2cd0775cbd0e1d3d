/*
 * Guards a file with an exclusive flock on a companion lock file and gives access to its content.
 * open takes the lock first, then makes sure that the data file exists, and returns a value whose
 * shared handle keeps the lock until its last copy is gone. The other operations open or stat the
 * data file by path on each call, because a replacing write puts a different file under that name.
 * They neither take nor check the lock, so a caller has to keep the LockedFile alive across a
 * read-then-write sequence. System failures leave as Foundation::Error values built from errno.
 */
#include "Quivet/Sources/Shared/LockedFile.hpp"

#include "Platform/Foundation/System/FileManager.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quivet {
namespace {

constexpr const char* lockingErrorDomain = "Quivet.LockedFile.LockingError";
constexpr const char* lockedFileErrorDomain = "Quivet.LockedFile.Error";

tl::expected<void, LockedFile::LockingError> lock(bool shouldBlock, int fileDescriptor) {
    // Without LOCK_NB, flock sleeps until the holder lets go; with it, a held lock is reported at
    // once as EWOULDBLOCK.
    const int operation = LOCK_EX | (shouldBlock ? 0 : LOCK_NB);
    while (true) {
        if (::flock(fileDescriptor, operation) == 0) return {};
        switch (errno) {
        // A signal handler may interrupt the wait, so the call is repeated and a blocking caller
        // never sees an interruption as a failure.
        case EINTR: continue;
        case EBADF: return tl::unexpected(LockedFile::LockingError::invalidFileDescriptor(fileDescriptor));
        case EINVAL: return tl::unexpected(LockedFile::LockingError::invalidOperation(operation));
        case EWOULDBLOCK: return tl::unexpected(LockedFile::LockingError::wouldBlock());
        case ENOLCK: return tl::unexpected(LockedFile::LockingError::kernelOutOfMemory());
        default: return tl::unexpected(LockedFile::LockingError::unknown());
        }
    }
}

} // namespace

Foundation::Error posixError(int errorNumber) {
    return Foundation::Error("NSPOSIXErrorDomain", errorNumber, std::strerror(errorNumber));
}

FileHandle::~FileHandle() {
    // A negative descriptor stands for nothing to close. Copying is deleted, so each handle closes
    // its descriptor once, and for a lock file that close is what gives up the flock.
    if (fileDescriptor_ >= 0) ::close(fileDescriptor_);
}

std::string LockedFile::LockingError::description() const {
    struct Describe {
        std::string operator()(const InvalidFileDescriptor& c) const {
            return "Invalid file descriptor: " + std::to_string(c.fileDescriptor);
        }
        std::string operator()(const InvalidOperation& c) const { return "Invalid operation: " + std::to_string(c.operation); }
        std::string operator()(const Unknown&) const { return "Unknown error"; }
        std::string operator()(const KernelOutOfMemory&) const {
            return "The kernel ran out of memory for allocating lock records";
        }
        std::string operator()(const WouldBlock&) const { return "The file is locked and the LOCK_NB flag was selected"; }
        std::string operator()(const InterruptedWhileWaiting&) const {
            return "While waiting to acquire a lock, the call was interrupted by delivery of a signal caught by a handler";
        }
    };
    // The visitor has one overload per alternative, so a new case without its text does not
    // compile.
    return std::visit(Describe{}, value);
}

Foundation::Error LockedFile::LockingError::asError() const {
    // The error code is the position in the variant: wouldBlock gives 4, for example. Reordering
    // the alternatives changes the codes that callers see.
    return Foundation::Error::typed(*this, lockingErrorDomain, static_cast<long>(value.index()), description());
}

std::string LockedFile::Error::description() const {
    struct Describe {
        std::string operator()(const CannotOpenFile& c) const { return "Cannot open file. Errno: " + std::to_string(c.errno_); }
        std::string operator()(const LockingErrorCase& c) const { return "Locking error: " + c.error.description(); }
        std::string operator()(const UnlockingError& c) const { return "Error while unlocking: " + c.error.description(); }
        std::string operator()(const CannotReadData&) const { return "Cannot read data from file"; }
    };
    return std::visit(Describe{}, value);
}

Foundation::Error LockedFile::Error::asError() const {
    // Codes follow the variant order here too, starting from 0 for cannotOpenFile, but under a
    // domain of their own, so equal numbers from the two error types stay distinct.
    return Foundation::Error::typed(*this, lockedFileErrorDomain, static_cast<long>(value.index()), description());
}

tl::expected<LockedFile, Foundation::Error> LockedFile::open(bool shouldBlock, const std::string& path) {
    const std::string lockPath = path + ".lock";
    // Close-on-exec matters for the lock: a flock belongs to the open file description, so a
    // program started by exec with an inherited descriptor would keep it held.
    const int fileDescriptor = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fileDescriptor < 0) return tl::unexpected(Error::cannotOpenFile(errno).asError());
    // No FileHandle owns the descriptor yet, so this failure path has to close it by hand.
    if (auto locked = lock(shouldBlock, fileDescriptor); !locked) {
        ::close(fileDescriptor);
        return tl::unexpected(locked.error().asError());
    }
    auto handle = std::make_shared<FileHandle>(fileDescriptor);
    // Both files are the user's alone, whatever the umask.
    struct stat st;
    // The umask can only take bits away at creation, and an existing file keeps its old mode. A
    // file found with 0644, for example, is narrowed to 0600.
    if (::fstat(fileDescriptor, &st) == 0 && (st.st_mode & 0777) != 0600) (void)::fchmod(fileDescriptor, 0600);
    const int data = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    // Returning here destroys the only handle, which closes the lock file and so releases the
    // lock.
    if (data < 0) return tl::unexpected(Error::cannotOpenFile(errno).asError());
    if (::fstat(data, &st) == 0 && (st.st_mode & 0777) != 0600) (void)::fchmod(data, 0600);
    ::close(data);
    return LockedFile{std::move(handle), path};
}

tl::expected<Foundation::Data, Foundation::Error> LockedFile::read() const {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file reads as empty content, so callers cannot tell the two apart from this
        // result.
        if (errno == ENOENT) return Foundation::Data();
        return tl::unexpected(posixError(errno));
    }
    std::vector<Foundation::Data::Byte> bytes;
    struct stat st;
    // The size only saves reallocations. The loop below reads until end of file, so a wrong or
    // unavailable size does not change the result.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    Foundation::Data::Byte buffer[65536];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            // errno is saved first because close may overwrite it.
            const int error = errno;
            ::close(fd);
            return tl::unexpected(posixError(error));
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    ::close(fd);
    return Foundation::Data(std::move(bytes));
}

tl::expected<void, Foundation::Error> LockedFile::write(const Foundation::Data& bytes) const {
    return write(std::span<const std::uint8_t>(bytes.data(), bytes.count()));
}

tl::expected<void, Foundation::Error> LockedFile::write(std::span<const std::uint8_t> bytes) const {
    auto written = Foundation::FileManager::writeAtomically(path, bytes, 0600);
    if (!written) return tl::unexpected(posixError(static_cast<int>(written.error().code())));
    return {};
}

tl::expected<void, Foundation::Error> LockedFile::writeInPlace(std::int64_t offset,
                                                               std::span<const std::uint8_t> bytes) const {
    // Without O_CREAT a missing file is an error, and without O_TRUNC the bytes outside the
    // written range stay.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(posixError(errno));
    const auto fail = [fd] {
        const int error = errno;
        ::close(fd);
        return tl::unexpected(posixError(error));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may accept only part of the data, so both the source and the position move by
        // what is done. With offset 100 and 10 bytes, a first call that takes 4 is followed by one
        // for the other 6 at 104.
        const ssize_t count = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        done += static_cast<std::size_t>(count);
    }
    if (::fsync(fd) != 0) return fail();
    // The fail helper is not used here, since it would close the same descriptor a second time.
    if (::close(fd) != 0) return tl::unexpected(posixError(errno));
    return {};
}

std::optional<FileIdentity> LockedFile::identity() const {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Seconds and nanoseconds become one integer: 12 s and 5 ns give 12000000005.
    auto nanoseconds = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::int64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

} // namespace Quivet
