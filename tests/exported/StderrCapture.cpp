/*
 * Points file descriptor 2 at a temporary file from construction until Stop. Stop restores the
 * saved descriptor and reads the file back. The destructor calls Stop, so a later Stop returns
 * empty.
 */
#include "exported/StderrCapture.h"

#include <unistd.h>

#include <cstdlib>

StderrCapture::StderrCapture() : file_(std::tmpfile()) {
    // The flush sends text already buffered to the real standard error rather than into the
    // capture.
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(fileno(file_), 2);
}

StderrCapture::~StderrCapture() {
    Stop();
    std::fclose(file_);
}

std::string StderrCapture::Stop() {
    if (saved_ < 0) {
        return std::string();
    }
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
    std::string text;
    std::rewind(file_);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) {
        text.append(chunk, n);
    }
    return text;
}

void EnableFullTrace() {
    setenv("GENTL_TRACE_FLAGS", "0xFFFFFFFF", 1);
    setenv("GENTL_TRACE_LEVEL", "-1", 1);
}
