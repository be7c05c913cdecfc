// The register model's node classes: each reads its value from a field of the
// register model and, when writable, stores the written value there and calls
// one set handler of the model. A handful of generic classes stand for the whole
// numbered family of generated nodes; the model's tables give each node its
// fields, limits and handler:
//   BoolRORegister_d_91..143            ModelBoolRO
//   BoolRWRegister_d_3..184             ModelBoolRW
//   NumericRORegister_d_90, 96, 113     ModelNumericRO
//   NumericRWRegister_d_5..175          ModelNumericRW<unsigned int> / <int>
//   EnumRORegister_d_89                 ModelEnumRO
//   EnumRWRegister_d_16..177            ModelEnumRW
//   StringRORegister_d_97, 98           ModelStringRO
// The bootstrap nodes (_d_73 to _d_86) are in BootstrapRegisters.h.
#pragma once

#include <cstdint>

#include "camera/regmodel/BoolRegister.h"
#include "camera/regmodel/EnumRegister.h"
#include "camera/regmodel/NumericRegister.h"
#include "camera/regmodel/StringRegister.h"

class RegisterModel;
class RuntimeMCM;

// A set handler of the register model with the node's argument (a trigger row,
// a channel, ...). Runs after the node has stored the written value.
using ModelHandler = void (RegisterModel::*)(int argument);

struct ModelHook {
    RegisterModel* model = nullptr;
    ModelHandler handler = nullptr;
    int argument = 0;

    void operator()() const;
};

// Read-only boolean: a status flag of the model.
class ModelBoolRO final : public BoolRORegister {
public:
    explicit ModelBoolRO(const bool* source) : source_(source) {}
    void Get(bool* value) override { *value = *source_; }

private:
    const bool* source_;
};

// Read-write boolean: a feature (read back from `readBack`, written to `written`)
// or a command (both null: reads 0, the handler acts on every write).
class ModelBoolRW final : public BoolRWRegister {
public:
    ModelBoolRW(const bool* readBack, bool* written, ModelHook hook)
        : readBack_(readBack), written_(written), hook_(hook) {}
    void Get(bool* value) override { *value = readBack_ != nullptr && *readBack_; }
    void Set(const bool* value) override;

private:
    const bool* readBack_;
    bool* written_;
    ModelHook hook_;
};

class ModelNumericRO final : public NumericRORegister<unsigned int> {
public:
    explicit ModelNumericRO(const unsigned int* source) : source_(source) {}
    void Get(unsigned int* value) override { *value = *source_; }

private:
    const unsigned int* source_;
};

template <class T>
class ModelNumericRW final : public NumericRWRegister<T> {
public:
    ModelNumericRW(T min, T max, T inc, const T* readBack, T* written, ModelHook hook)
        : NumericRWRegister<T>(min, max, inc), readBack_(readBack), written_(written), hook_(hook) {}
    void Get(T* value) override { *value = *readBack_; }
    void Set(const T* value) override;

private:
    const T* readBack_;
    T* written_;
    ModelHook hook_;
};

extern template class ModelNumericRW<unsigned int>;
extern template class ModelNumericRW<int>;

// Read-only enumeration: the model's entry index.
class ModelEnumRO final : public EnumRORegister<unsigned int> {
public:
    ModelEnumRO(std::uint32_t count, const unsigned int* source) : EnumRORegister(nullptr, count, 0), source_(source) {}
    void Get(unsigned int* index) override { *index = *source_; }

private:
    const unsigned int* source_;
};

// Read-write enumeration over entry indices.
class ModelEnumRW final : public EnumRWRegister<unsigned int> {
public:
    ModelEnumRW(const std::uint32_t* valueTable, std::uint32_t count, std::uint32_t availableMask,
                const unsigned int* readBack, unsigned int* written, ModelHook hook)
        : EnumRWRegister(valueTable, count, availableMask), readBack_(readBack), written_(written), hook_(hook) {}
    void Get(unsigned int* index) override { *index = *readBack_; }
    void Set(const unsigned int* index) override;

private:
    const unsigned int* readBack_;
    unsigned int* written_;
    ModelHook hook_;
};

// Read-only text fetched from the runtime (kept there after the first read).
class ModelStringRO final : public StringRORegister {
public:
    using Getter = const char* (RuntimeMCM::*)();
    ModelStringRO(RuntimeMCM* runtime, Getter getter) : runtime_(runtime), getter_(getter) {}
    void Get(const char** value) override;

private:
    RuntimeMCM* runtime_;
    Getter getter_;
};
