// A producer file as the shell sees it: run as a program, and its dynamic symbol
// table. In a cross build both go through the target's tools: the emulator that
// runs target programs and the toolchain's nm.
#pragma once

#include <set>
#include <string>

struct CommandResult {
    std::string out;  // standard output
    int status = -1;  // wait status
};

// Runs a shell command and collects its standard output.
CommandResult RunCommand(const std::string& command);

// The whole banner that a producer file run as a program prints.
std::string ExpectedBanner();

// Runs the file as a program, with standard output a pipe.
CommandResult RunAsProgram(const std::string& path);

// The names the file defines in its dynamic symbol table; a failed read is a
// test failure.
std::set<std::string> DefinedDynamicSymbols(const std::string& path);
