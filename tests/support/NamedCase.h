#pragma once
// The base of a parameterised test's case: gtest names the case and prints its value by `name`,
// so a test's name is printable, the same in every build, and `ctest -R` can pick it. Derive the
// case struct from NamedCase, put its name first, and instantiate with `CaseName()`.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace voltwing::testing {

struct NamedCase {
    const char* name;
};

// gtest prints GetParam() through this instead of the case's raw bytes.
inline std::ostream& operator<<(std::ostream& os, const NamedCase& c) {
    return os << c.name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        const NamedCase& c = info.param;
        return c.name;
    }
};

}  // namespace voltwing::testing
