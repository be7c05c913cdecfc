/*
 * Implements the pipe signal: a byte in the pipe means set, an empty pipe means clear. Create
 * makes a close-on-exec pipe with a non-blocking read end. Set and SetClear write the byte, Reset
 * and TakeByte read it, and IsSet asks the pipe without taking anything. Duplicate gives a second
 * record over the same pipe, so a set through one is seen through the other, and each record is
 * freed by its own Close.
 */
#include "framework/WaitExEvent.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace {

// Used on failure paths so the caller still sees the errno of the call that failed, not one that
// close may leave.
void CloseKeepingErrno(int fd) {
    if (fd >= 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
}

// A zero-timeout poll, so it never waits: true only when a byte can be read now, and a poll error
// counts as not pending. It is retried on EINTR so a signal does not report the event as clear.
bool Pending(int readFd) {
    pollfd pfd{readFd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&pfd, 1, 0);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && (pfd.revents & POLLIN) != 0;
}

}  // namespace

WaitExEvent* WaitExEventCreate() {
    WaitExEvent* event = new (std::nothrow) WaitExEvent;
    if (event == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        delete event;
        return nullptr;
    }
    event->readFd = fds[0];
    event->writeFd = fds[1];
    const int flags = ::fcntl(event->readFd, F_GETFL);
    // Only the read end is made non-blocking: a read of an empty pipe then fails with EAGAIN
    // instead of waiting, which TakeByte reports as false.
    if (flags < 0 || ::fcntl(event->readFd, F_SETFL, flags | O_NONBLOCK) < 0) {
        CloseKeepingErrno(event->readFd);
        CloseKeepingErrno(event->writeFd);
        delete event;
        return nullptr;
    }
    return event;
}

void WaitExEventSet(WaitExEvent* event) {
    if (event == nullptr) {
        errno = EINVAL;
        return;
    }
    // Keeps at most one byte in the pipe, so a single Reset clears the event.
    if (!Pending(event->readFd)) {
        WaitExEventSetClear(event);
    }
}

void WaitExEventSetClear(WaitExEvent* event) {
    if (event == nullptr) {
        errno = EINVAL;
        return;
    }
    const char byte = 0;
    ssize_t rc;
    do {
        rc = ::write(event->writeFd, &byte, 1);
    } while (rc < 0 && errno == EINTR);
}

void WaitExEventReset(WaitExEvent* event) {
    WaitExEventTakeByte(event);
}

bool WaitExEventTakeByte(WaitExEvent* event) {
    if (event == nullptr) {
        errno = EINVAL;
        return false;
    }
    char byte;
    ssize_t rc;
    do {
        rc = ::read(event->readFd, &byte, 1);
    } while (rc < 0 && errno == EINTR);
    return rc == 1;
}

bool WaitExEventIsSet(const WaitExEvent* event) {
    return event != nullptr && Pending(event->readFd);
}

WaitExEvent* WaitExEventDuplicate(const WaitExEvent* source) {
    if (source == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    WaitExEvent* copy = new (std::nothrow) WaitExEvent;
    if (copy == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    if (source->readFd >= 0 && (copy->readFd = ::fcntl(source->readFd, F_DUPFD_CLOEXEC, 0)) < 0) {
        delete copy;
        return nullptr;
    }
    if (source->writeFd >= 0 && (copy->writeFd = ::fcntl(source->writeFd, F_DUPFD_CLOEXEC, 0)) < 0) {
        CloseKeepingErrno(copy->readFd);
        delete copy;
        return nullptr;
    }
    return copy;
}

void WaitExEventClose(WaitExEvent* event) {
    if (event == nullptr) {
        return;
    }
    if (event->readFd >= 0) {
        ::close(event->readFd);
    }
    if (event->writeFd >= 0) {
        ::close(event->writeFd);
    }
    delete event;
}
