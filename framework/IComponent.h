#pragma once
// The common base of the framework's services, which the component registry files and hands out.

namespace gk {

// Marker base of every service the registry hands out; the registry looks services up by the
// interface type they were filed under.
class IComponent {
public:
    virtual ~IComponent() = default;
};

}  // namespace gk
