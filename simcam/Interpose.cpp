// The libc calls the product makes on a capture node, interposed for simulated
// paths and descriptors; everything else goes on to the next definition
// (normally libc) through dlsym(RTLD_NEXT, ...).
#include <dlfcn.h>
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "simcam/Registry.h"
#include "simcam/StreamHooks.h"

// Older stat entry points (not declared by current headers).
extern "C" {
int __xstat(int version, const char* path, struct stat* buf);
int __xstat64(int version, const char* path, struct stat64* buf);
int __lxstat(int version, const char* path, struct stat* buf);
int __lxstat64(int version, const char* path, struct stat64* buf);
int __fxstat(int version, int fd, struct stat* buf);
int __fxstat64(int version, int fd, struct stat64* buf);
// The _FORTIFY_SOURCE forms of open and openat, which fortified callers reach instead; they take
// no mode argument.
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);
// The fortified poll; fdslen is passed through unchanged to the next definition.
int __poll_chk(struct pollfd* fds, nfds_t nfds, int timeout, size_t fdslen);
}

namespace {

using simcam::Node;
using simcam::OpenFile;
using simcam::Registry;

template <class F>
F Next(const char* name) {
    // dlsym yields null when no later object defines the name.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Each use expands to its own lambda with its own function-local static. The lookup therefore runs
// once per call site under the language's thread-safe static initialisation, and decltype(&::name)
// gives the call the libc signature.
#define NEXT(name)                                               \
    []() {                                                       \
        static const auto next = Next<decltype(&::name)>(#name); \
        return next;                                             \
    }()

// mmap and munmap resolve their next definition without a function-local static
// and skip the registry for anonymous mappings: sanitizer runtimes map memory
// through them while starting up, before guard variables may be used.
std::atomic<void*> g_nextMmap{nullptr}, g_nextMmap64{nullptr}, g_nextMunmap{nullptr};

// Threads racing on a first call may each run dlsym, but each stores the same symbol, so no lock
// is needed.
template <class F>
F NextUnguarded(std::atomic<void*>& slot, const char* name) {
    void* next = slot.load(std::memory_order_acquire);
    if (next == nullptr) {
        next = dlsym(RTLD_NEXT, name);
        slot.store(next, std::memory_order_release);
    }
    return reinterpret_cast<F>(next);
}

int Fail(int error) {
    errno = error;
    return -1;
}

// Opens a simulated node; false when the path is not one.
bool TryOpen(const char* path, int flags, int* result) {
    // A null path is left to the next definition to report.
    if (path == nullptr) {
        return false;
    }
    std::shared_ptr<Node> node = Registry::Get().FindNode(path);
    if (!node) {
        return false;
    }
    int openErrno = 0;
    {
        std::lock_guard<std::mutex> lock(node->mutex);
        // Flags are recorded even when the open then fails, so tests can see failed attempts.
        node->openFlags.Add(flags);
        // A vanished node reports ENOENT regardless of any configured openErrno.
        openErrno = node->faults.vanished ? ENOENT : node->faults.openErrno;
    }
    if (openErrno != 0) {
        *result = Fail(openErrno);
        return true;
    }
    // An eventfd supplies a real, unique descriptor number that libc close and poll accept. Only
    // O_NONBLOCK and O_CLOEXEC carry over to it; every flag stays in file->flags.
    const int fd = eventfd(0, ((flags & O_NONBLOCK) ? EFD_NONBLOCK : 0) | ((flags & O_CLOEXEC) ? EFD_CLOEXEC : 0));
    // eventfd's errno is left for the caller.
    if (fd < 0) {
        *result = -1;
        return true;
    }
    auto file = std::make_shared<OpenFile>();
    file->fd = fd;
    file->flags = flags;
    file->node = node;
    Registry& registry = Registry::Get();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.files[fd] = file;
        // The atomic count lets close and poll skip the registry lock when no simulated descriptor
        // is open.
        registry.fileCount.store(static_cast<int>(registry.files.size()), std::memory_order_release);
    }
    *result = fd;
    return true;
}

template <class Stat>
void FillStat(const Node& node, Stat* buf) {
    // Reports a character device, major 81, with the minor taken from the path's trailing digits.
    // For example, "/dev/video3" has its last non-digit at index 9, so atoi("3") gives 3. A path
    // with no trailing digits gets minor 0.
    std::memset(buf, 0, sizeof *buf);
    buf->st_mode = S_IFCHR | 0660;
    const std::string& path = node.config.path;
    const auto digits = path.find_last_not_of("0123456789");
    const unsigned minor = digits + 1 < path.size() ? static_cast<unsigned>(std::atoi(path.c_str() + digits + 1)) : 0;
    buf->st_rdev = makedev(81, minor);
    buf->st_dev = makedev(0, 5);
    buf->st_ino = 0x51C0000 + minor;
    buf->st_nlink = 1;
    buf->st_blksize = 4096;
}

// stat of a simulated path; false when the path is not one.
template <class Stat>
bool TryStat(const char* path, Stat* buf, int* result) {
    if (path == nullptr) {
        return false;
    }
    std::shared_ptr<Node> node = Registry::Get().FindNode(path);
    if (!node) {
        return false;
    }
    // A vanished node stats as if its path had been removed.
    if (simcam::IsVanished(*node)) {
        *result = Fail(ENOENT);
        return true;
    }
    FillStat(*node, buf);
    *result = 0;
    return true;
}

template <class Stat>
bool TryFstat(int fd, Stat* buf, int* result) {
    // There is no vanished check here: a descriptor still open on a vanished node stats normally.
    std::shared_ptr<OpenFile> file = Registry::Get().FindFile(fd);
    if (!file) {
        return false;
    }
    FillStat(*file->node, buf);
    *result = 0;
    return true;
}

// poll over descriptors of which some may belong to simulated nodes, which report
// what a V4L2 node reports instead of their eventfd's readiness: an error
// (POLLERR) while the node does not stream, an error and a hang-up (and nothing
// else) once its device is gone; such a descriptor is ready at once. A vanished
// node's descriptors were written to when it vanished, which wakes a poll already
// waiting on them.
template <class RealPoll>
int SimPoll(pollfd* fds, nfds_t nfds, int timeout, RealPoll real) {
    Registry& registry = Registry::Get();
    // With no simulated descriptor open, the call goes straight to the real poll with nothing
    // added.
    if (fds == nullptr || registry.fileCount.load(std::memory_order_acquire) == 0) {
        return real(fds, nfds, timeout);
    }
    // 0 means the descriptor is either not simulated or on a node that is streaming, whose eventfd
    // readiness is left as the real poll reports it.
    auto nodeEvents = [&registry](const pollfd& p) -> short {
        std::shared_ptr<OpenFile> file = registry.FindFile(p.fd);
        if (!file) {
            return 0;
        }
        if (simcam::IsVanished(*file->node)) {
            return POLLERR | POLLHUP;
        }
        return simcam::StreamIsOn(*file->node) ? 0 : POLLERR;
    };
    // When any simulated entry has events, the real poll runs with timeout 0, so the call returns
    // at once while still collecting readiness for the other descriptors.
    const bool anyAtOnce = std::any_of(fds, fds + nfds, [&](const pollfd& p) { return nodeEvents(p) != 0; });
    int ready = real(fds, nfds, anyAtOnce ? 0 : timeout);
    if (ready < 0) {
        return ready;
    }
    // The forced events replace revents. ready grows only for entries the real poll had not
    // already counted. For example, two non-streaming nodes plus an idle pipe give a real result
    // of 0 and a final result of 2.
    for (nfds_t i = 0; i < nfds; ++i) {
        const short events = nodeEvents(fds[i]);
        if (events != 0) {
            ready += fds[i].revents == 0 ? 1 : 0;
            fds[i].revents = events;
        }
    }
    return ready;
}

// The mode is read only when the flags say the caller passed one. O_TMPFILE includes O_DIRECTORY,
// so its whole mask must match.
int OpenMode(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

template <class GlobT>
using GlobFn = int (*)(const char*, int, int (*)(const char*, int), GlobT*);
template <class GlobT>
using GlobFreeFn = void (*)(GlobT*);

// glob: the simulated nodes matching the pattern join whatever the file system has.
template <class GlobT>
int SimGlob(const char* pattern, int flags, int (*errfunc)(const char*, int), GlobT* pglob, GlobFn<GlobT> next,
            GlobFreeFn<GlobT> nextFree) {
    // With unsupported flags or no simulated match, the real glob runs alone and sees no simulated
    // paths.
    constexpr int kUnsupported = GLOB_APPEND | GLOB_DOOFFS | GLOB_ALTDIRFUNC;
    std::vector<std::string> paths = pattern ? Registry::Get().Match(pattern) : std::vector<std::string>();
    if (paths.empty() || (flags & kUnsupported) != 0) {
        return next(pattern, flags, errfunc, pglob);
    }
    GlobT real;
    std::memset(&real, 0, sizeof real);
    // Real matches join the simulated ones without duplicates. A failing real glob, such as
    // GLOB_NOMATCH, leaves the simulated paths alone.
    if (next(pattern, flags, errfunc, &real) == 0) {
        for (std::size_t i = 0; i < real.gl_pathc; ++i) {
            if (std::find(paths.begin(), paths.end(), real.gl_pathv[i]) == paths.end()) {
                paths.emplace_back(real.gl_pathv[i]);
            }
        }
    }
    // The zeroed struct makes freeing it valid even when the real glob failed.
    nextFree(&real);
    // Sorted with strcoll, as glob sorts by default, unless GLOB_NOSORT is given.
    if ((flags & GLOB_NOSORT) == 0) {
        std::sort(paths.begin(), paths.end(),
                  [](const std::string& a, const std::string& b) { return std::strcoll(a.c_str(), b.c_str()) < 0; });
    }
    // The extra slot is the null terminator. The array and strings are this library's, and
    // registry.globs records them so globfree can tell them from glibc's.
    auto** pathv = static_cast<char**>(std::calloc(paths.size() + 1, sizeof(char*)));
    if (pathv == nullptr) {
        return GLOB_NOSPACE;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        pathv[i] = strdup(paths[i].c_str());
    }
    std::memset(pglob, 0, sizeof *pglob);
    pglob->gl_pathc = paths.size();
    pglob->gl_pathv = pathv;
    pglob->gl_flags = flags;
    Registry& registry = Registry::Get();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.globs.insert(pathv);
    return 0;
}

template <class GlobT>
void SimGlobFree(GlobT* pglob, GlobFreeFn<GlobT> nextFree) {
    if (pglob != nullptr && pglob->gl_pathv != nullptr) {
        Registry& registry = Registry::Get();
        bool ours = false;
        {
            std::lock_guard<std::mutex> lock(registry.mutex);
            ours = registry.globs.erase(pglob->gl_pathv) == 1;
        }
        if (ours) {
            for (std::size_t i = 0; i < pglob->gl_pathc; ++i) {
                std::free(pglob->gl_pathv[i]);
            }
            std::free(pglob->gl_pathv);
            pglob->gl_pathv = nullptr;
            pglob->gl_pathc = 0;
            return;
        }
    }
    nextFree(pglob);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = OpenMode(flags, args);
    va_end(args);
    int result;
    // The mode read from the variadic arguments is forwarded only for paths that are not
    // simulated.
    return TryOpen(path, flags, &result) ? result : NEXT(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = OpenMode(flags, args);
    va_end(args);
    int result;
    return TryOpen(path, flags, &result) ? result : NEXT(open64)(path, flags, mode);
}

int __open_2(const char* path, int flags) {
    int result;
    return TryOpen(path, flags, &result) ? result : NEXT(__open_2)(path, flags);
}

int __open64_2(const char* path, int flags) {
    int result;
    return TryOpen(path, flags, &result) ? result : NEXT(__open64_2)(path, flags);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = OpenMode(flags, args);
    va_end(args);
    int result;
    return TryOpen(path, flags, &result) ? result : NEXT(openat)(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = OpenMode(flags, args);
    va_end(args);
    int result;
    return TryOpen(path, flags, &result) ? result : NEXT(openat64)(dirfd, path, flags, mode);
}

int __openat_2(int dirfd, const char* path, int flags) {
    int result;
    return TryOpen(path, flags, &result) ? result : NEXT(__openat_2)(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char* path, int flags) {
    int result;
    return TryOpen(path, flags, &result) ? result : NEXT(__openat64_2)(dirfd, path, flags);
}

// Removing the entry under the lock first keeps later lookups from finding the descriptor while it
// is torn down.
int close(int fd) {
    Registry& registry = Registry::Get();
    std::shared_ptr<OpenFile> file;
    if (fd >= 0 && registry.fileCount.load(std::memory_order_acquire) != 0) {
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto it = registry.files.find(fd);
        if (it != registry.files.end()) {
            file = it->second;
            registry.files.erase(it);
            registry.fileCount.store(static_cast<int>(registry.files.size()), std::memory_order_release);
        }
    }
    if (!file) {
        return NEXT(close)(fd);
    }
    // The stream is torn down before the eventfd is really closed. A configured closeErrno is
    // reported even though the descriptor has been released.
    simcam::StreamClose(*file->node, *file);
    int closeErrno = 0;
    {
        std::lock_guard<std::mutex> lock(file->node->mutex);
        closeErrno = file->node->faults.closeErrno;
    }
    const int result = NEXT(close)(fd);
    return closeErrno != 0 ? Fail(closeErrno) : result;
}

// Exactly one pointer-sized argument is read and forwarded, whatever the request.
int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    std::shared_ptr<OpenFile> file = Registry::Get().FindFile(fd);
    if (!file) {
        return NEXT(ioctl)(fd, request, arg);
    }
    Node& node = *file->node;
    if (simcam::IsVanished(node)) {
        return Fail(ENODEV);
    }
    int result = -1;
    // Private controls are tried first; every other request goes to the stream emulation.
    if (simcam::HandlePrivateControl(node, *file, request, arg, &result)) {
        return result;
    }
    return simcam::StreamIoctl(node, *file, request, arg);
}

int poll(struct pollfd* fds, nfds_t nfds, int timeout) {
    return SimPoll(fds, nfds, timeout, NEXT(poll));
}

int __poll_chk(struct pollfd* fds, nfds_t nfds, int timeout, size_t fdslen) {
    return SimPoll(fds, nfds, timeout,
                   [fdslen](pollfd* f, nfds_t n, int t) { return NEXT(__poll_chk)(f, n, t, fdslen); });
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    std::shared_ptr<OpenFile> file = fd < 0 ? nullptr : Registry::Get().FindFile(fd);
    if (!file) {
        return NextUnguarded<decltype(&::mmap)>(g_nextMmap, "mmap")(addr, length, prot, flags, fd, offset);
    }
    // A vanished node refuses the mapping with ENODEV.
    if (simcam::IsVanished(*file->node)) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    return simcam::StreamMmap(*file->node, *file, addr, length, prot, flags, offset);
}

void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off64_t offset) {
    std::shared_ptr<OpenFile> file = fd < 0 ? nullptr : Registry::Get().FindFile(fd);
    if (!file) {
        return NextUnguarded<decltype(&::mmap64)>(g_nextMmap64, "mmap64")(addr, length, prot, flags, fd, offset);
    }
    if (simcam::IsVanished(*file->node)) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    return simcam::StreamMmap(*file->node, *file, addr, length, prot, flags, offset);
}

int munmap(void* addr, size_t length) {
    // StreamMunmap decides whether the range is one of its buffers; anything else goes to the real
    // munmap.
    int result = 0;
    return simcam::StreamMunmap(addr, length, &result)
               ? result
               : NextUnguarded<decltype(&::munmap)>(g_nextMunmap, "munmap")(addr, length);
}

int stat(const char* path, struct stat* buf) {
    int result;
    return TryStat(path, buf, &result) ? result : NEXT(stat)(path, buf);
}

int stat64(const char* path, struct stat64* buf) {
    int result;
    return TryStat(path, buf, &result) ? result : NEXT(stat64)(path, buf);
}

// lstat matches stat for simulated paths, since they are never links.
int lstat(const char* path, struct stat* buf) {
    int result;
    return TryStat(path, buf, &result) ? result : NEXT(lstat)(path, buf);
}

int lstat64(const char* path, struct stat64* buf) {
    int result;
    return TryStat(path, buf, &result) ? result : NEXT(lstat64)(path, buf);
}

int fstat(int fd, struct stat* buf) {
    int result;
    return TryFstat(fd, buf, &result) ? result : NEXT(fstat)(fd, buf);
}

int fstat64(int fd, struct stat64* buf) {
    int result;
    return TryFstat(fd, buf, &result) ? result : NEXT(fstat64)(fd, buf);
}

int fstatat(int dirfd, const char* path, struct stat* buf, int flags) {
    int result;
    // AT_EMPTY_PATH with an empty path asks about dirfd itself. A relative path is matched as
    // given, without being resolved against dirfd.
    if ((flags & AT_EMPTY_PATH) && path[0] == '\0' && TryFstat(dirfd, buf, &result)) {
        return result;
    }
    return TryStat(path, buf, &result) ? result : NEXT(fstatat)(dirfd, path, buf, flags);
}

int fstatat64(int dirfd, const char* path, struct stat64* buf, int flags) {
    int result;
    if ((flags & AT_EMPTY_PATH) && path[0] == '\0' && TryFstat(dirfd, buf, &result)) {
        return result;
    }
    return TryStat(path, buf, &result) ? result : NEXT(fstatat64)(dirfd, path, buf, flags);
}

// The version argument is ignored for simulated paths.
int __xstat(int version, const char* path, struct stat* buf) {
    int result;
    return TryStat(path, buf, &result) ? result : NEXT(__xstat)(version, path, buf);
}

int __xstat64(int version, const char* path, struct stat64* buf) {
    int result;
    return TryStat(path, buf, &result) ? result : NEXT(__xstat64)(version, path, buf);
}

int __lxstat(int version, const char* path, struct stat* buf) {
    int result;
    return TryStat(path, buf, &result) ? result : NEXT(__lxstat)(version, path, buf);
}

int __lxstat64(int version, const char* path, struct stat64* buf) {
    int result;
    return TryStat(path, buf, &result) ? result : NEXT(__lxstat64)(version, path, buf);
}

int __fxstat(int version, int fd, struct stat* buf) {
    int result;
    return TryFstat(fd, buf, &result) ? result : NEXT(__fxstat)(version, fd, buf);
}

int __fxstat64(int version, int fd, struct stat64* buf) {
    int result;
    return TryFstat(fd, buf, &result) ? result : NEXT(__fxstat64)(version, fd, buf);
}

int glob(const char* pattern, int flags, int (*errfunc)(const char*, int), glob_t* pglob) {
    // Both the glob and globfree lookups are passed in so the merge can free the real result.
    return SimGlob<glob_t>(pattern, flags, errfunc, pglob, NEXT(glob), NEXT(globfree));
}

int glob64(const char* pattern, int flags, int (*errfunc)(const char*, int), glob64_t* pglob) {
    return SimGlob<glob64_t>(pattern, flags, errfunc, pglob, NEXT(glob64), NEXT(globfree64));
}

void globfree(glob_t* pglob) {
    SimGlobFree<glob_t>(pglob, NEXT(globfree));
}

void globfree64(glob64_t* pglob) {
    SimGlobFree<glob64_t>(pglob, NEXT(globfree64));
}

}  // extern "C"
