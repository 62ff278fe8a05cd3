/*
 * Wraps the engine's URL test as a check that options run while parsing.
 */
#include "app/CliChecks.h"

#include <string>

#include "engine/platform/Http.h"

namespace voltwing::app {

CLI::Validator HttpUrlValidator() {
    return CLI::Validator(
        [](const std::string& url) {
            // CLI11 takes an empty string as a pass and other text as the error.
            if (engine::IsWellFormedHttpUrl(url)) return std::string();
            return "'" + engine::EncodeUrlCharacters(engine::RedactUrl(url)) +
                   "' is not an http:// or https:// URL with a host";
        },
        "");
}

}  // namespace voltwing::app
