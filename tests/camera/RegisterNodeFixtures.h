// Register nodes that keep their value in the node itself, as the generated
// register model would keep it in its own fields.
#pragma once

#include <cstdint>
#include <string>

#include "camera/regmodel/BoolRegister.h"
#include "camera/regmodel/EnumRegister.h"
#include "camera/regmodel/NumericRegister.h"
#include "camera/regmodel/StringRegister.h"
#include "camera/regmodel/Uint64Register.h"

// Read-only boolean node whose Get reports the value field; a test sets value directly to choose
// what a read returns.
struct TestBoolRO : BoolRORegister {
    bool value = false;
    void Get(bool* v) override { *v = value; }
};

// Read-write boolean node; sets counts Set calls, so a test can tell a stored write from one
// refused before it reached the node.
struct TestBoolRW : BoolRWRegister {
    bool value = false;
    int sets = 0;
    void Get(bool* v) override { *v = value; }
    void Set(const bool* v) override {
        value = *v;
        ++sets;
    }
};

struct TestNumericRO : NumericRORegister<unsigned int> {
    unsigned int value = 0;
    // Counts Get calls, which lets a test show that an empty request never reached the node.
    int gets = 0;
    void Get(unsigned int* v) override {
        *v = value;
        ++gets;
    }
};

template <class T>
struct TestNumericRW : NumericRWRegister<T> {
    // The limits go to the base as minimum, maximum and increment, and the header reads them back
    // as the first three words before the value, e.g. node(10, 1000, 10, 500) reads as {10, 1000,
    // 10, 500}.
    TestNumericRW(T min, T max, T inc, T initial) : NumericRWRegister<T>(min, max, inc), value(initial) {}
    T value;
    int sets = 0;
    void Get(T* v) override { *v = value; }
    void Set(const T* v) override {
        value = *v;
        ++sets;
    }
};

struct TestEnumRW : EnumRWRegister<unsigned int> {
    using EnumRWRegister<unsigned int>::EnumRWRegister;
    // The raw value passed through Get and Set; the base holds the table, entry count and
    // availability mask handed to the inherited constructor.
    unsigned int index = 0;
    int sets = 0;
    void Get(unsigned int* v) override { *v = index; }
    void Set(const unsigned int* v) override {
        index = *v;
        ++sets;
    }
};

struct TestStringRW : StringRWRegister {
    // SetLength gives the base the capacity that decides the image size; Get hands out
    // value.c_str(), which stays valid only until value is next assigned.
    explicit TestStringRW(std::uint32_t capacity, std::string initial) : value(std::move(initial)) {
        SetLength(capacity);
    }
    std::string value;
    void Get(const char** v) override { *v = value.c_str(); }
    void Set(const char* const* v) override { value = *v; }
};

struct TestStringRO : StringRORegister {
    explicit TestStringRO(std::uint32_t capacity, std::string initial) : value(std::move(initial)) {
        SetLength(capacity);
    }
    std::string value;
    void Get(const char** v) override { *v = value.c_str(); }
};

// Read-only 64-bit node whose value field shows up in the image as two 32-bit words.
struct TestUint64 : Uint64RORegister {
    std::uint64_t value = 0;
    void Get(std::uint64_t* v) override { *v = value; }
};
