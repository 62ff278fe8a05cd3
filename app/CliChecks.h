#pragma once
// Checks that several commands' options share, so that one input is refused in one way.
#include <CLI/CLI.hpp>

namespace voltwing::app {

// An http:// or https:// URL with a host; the refusal quotes the URL without its credentials.
CLI::Validator HttpUrlValidator();

}  // namespace voltwing::app
