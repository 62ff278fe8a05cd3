#pragma once
// Calls into the host's Java VM (Android). This build has no Java VM: objects and classes can be
// made (so start-up code that holds them runs), but every field read and every call throws
// JavaBridgeError, whose message names the class and the member, e.g.
// "Java bridge unavailable: cannot call com.example.Player.show" (or "cannot read" for fields).
// Check JavaBridge::available() to avoid the exception.
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

class JavaBridgeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JavaBridge {
public:
    static bool available();
};

class AndroidJavaObject {
public:
    AndroidJavaObject() = default;  // a null reference
    // Would construct a Java object of the class with the arguments; here it only records the name.
    template <typename... Args>
    explicit AndroidJavaObject(std::string className, Args&&...)
        : className_(std::move(className)) {}

    const std::string& className() const { return className_; }

    template <typename T>
    T Get(std::string_view field) const {
        Unavailable("read", field);
    }
    template <typename T>
    void Set(std::string_view field, const T&) const {
        Unavailable("write", field);
    }
    template <typename T>
    T GetStatic(std::string_view field) const {
        Unavailable("read", field);
    }
    template <typename T>
    void SetStatic(std::string_view field, const T&) const {
        Unavailable("write", field);
    }
    // Call<int>("getCount"), Call("show", text, 3) (no result).
    template <typename T = void, typename... Args>
    T Call(std::string_view method, Args&&...) const {
        Unavailable("call", method);
    }
    template <typename T = void, typename... Args>
    T CallStatic(std::string_view method, Args&&...) const {
        Unavailable("call", method);
    }

private:
    [[noreturn]] void Unavailable(std::string_view action, std::string_view member) const;
    std::string className_;
};

// A Java class, for its static fields and methods.
class AndroidJavaClass : public AndroidJavaObject {
public:
    explicit AndroidJavaClass(std::string className) : AndroidJavaObject(std::move(className)) {}
};

}  // namespace engine
