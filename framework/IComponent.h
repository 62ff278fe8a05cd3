#pragma once

namespace gk {

// Marker base of every service the registry hands out; the registry looks services up by the
// interface type they were filed under.
class IComponent {
public:
    virtual ~IComponent() = default;
};

}  // namespace gk
