// Collects what the producer writes to standard error (its GenTL trace) while
// the object lives.
#pragma once

#include <cstdio>
#include <string>

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture and returns the text written meanwhile.
    std::string Stop();

private:
    std::FILE* file_;
    int saved_ = -1;
};

// Enables every trace line (all categories, level -1, compared unsigned); must run
// before the producer is loaded, since it reads the settings at load.
void EnableFullTrace();
