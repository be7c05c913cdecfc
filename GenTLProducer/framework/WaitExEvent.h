// Pipe signal: a non-blocking pipe pair used as a manual-reset event. The event
// is set while one byte waits in the pipe; its read end can be polled.
#pragma once

struct WaitExEvent {
    int readFd = -1;   // non-blocking read end, -1 while no pipe exists
    int writeFd = -1;  // blocking write end, -1 while no pipe exists
};

// Creates a pipe signal, or returns null with errno kept from the failure.
WaitExEvent* WaitExEventCreate();

// Writes one byte unless one is already pending. A null signal sets errno to EINVAL.
// The caller's lock makes the poll-then-write pair atomic.
void WaitExEventSet(WaitExEvent* event);

// Set for an owner that keeps track of the signal's state under its own lock and
// knows it clear: writes the byte without asking the pipe first. A null signal
// sets errno to EINVAL.
void WaitExEventSetClear(WaitExEvent* event);

// Reads one pending byte; an empty pipe counts as success. A null signal sets
// errno to EINVAL.
void WaitExEventReset(WaitExEvent* event);

// Reset for an owner that counts the bytes it expects: true when a byte was
// read, false when none was there (or the read failed, errno tells).
bool WaitExEventTakeByte(WaitExEvent* event);

// True while a byte is pending (a zero-timeout poll of the read end).
bool WaitExEventIsSet(const WaitExEvent* event);

// A separate signal with duplicated descriptors of the source, or null when the
// source is null or a dup fails. Its owner closes it.
WaitExEvent* WaitExEventDuplicate(const WaitExEvent* source);

// Closes the open descriptors and frees the record; a null signal is ignored.
void WaitExEventClose(WaitExEvent* event);
