#pragma once
// Classes the framework creates from a description: the document, frame and view classes
// handed to the document template, which makes their objects when it needs them. A
// description is the class's name and a factory.
//
// ClassInfoOf<T>() is the one description of T: T is a command target with a constructor
// that takes no argument and names itself in `static constexpr std::string_view kClassName`.
// Classes the framework never creates (the application, the dialogs) have none.

#include <string_view>

namespace kestrin {

class CCommandTarget;

struct CClassInfo {
    std::string_view name;
    CCommandTarget* (*create)() = nullptr; // returns a new object owned by the caller
};

template <class T> const CClassInfo& ClassInfoOf() {
    static const CClassInfo info{T::kClassName, []() -> CCommandTarget* { return new T(); }};
    return info;
}

} // namespace kestrin
