/*
 * Stores each written value in its model field, then runs the node's hook, which calls the model
 * handler with the node's argument.
 */
#include "camera/regmodel/ModelNodes.h"

#include "camera/RuntimeMCM.h"
#include "camera/regmodel/RegisterModel.h"

void ModelHook::operator()() const {
    if (model != nullptr && handler != nullptr) {
        (model->*handler)(argument);
    }
}

void ModelBoolRW::Set(const bool* value) {
    // Command nodes have no written field, so only the hook acts on the write.
    if (written_ != nullptr) {
        *written_ = *value;
    }
    hook_();
}

template <class T>
void ModelNumericRW<T>::Set(const T* value) {
    *written_ = *value;
    hook_();
}

template class ModelNumericRW<unsigned int>;
template class ModelNumericRW<int>;

void ModelEnumRW::Set(const unsigned int* index) {
    *written_ = *index;
    hook_();
}

void ModelStringRO::Get(const char** value) {
    *value = (runtime_->*getter_)();
}
