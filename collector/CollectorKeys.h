#pragma once
// The signing keys the collector knows, by user name. Read from a file or from the environment,
// never from the command line; the keys are only ever used as HMAC keys, never logged or shown.
#include <map>
#include <string>
#include <string_view>

#include "engine/platform/Result.h"

namespace voltwing::collector {

class CollectorKeys {
public:
    // One "user secret" pair a line, separated by white space; blank lines and lines starting
    // with '#' are skipped. A malformed line is an error naming its number (never its text).
    static engine::Result<CollectorKeys> FromFile(const std::string& path);
    static engine::Result<CollectorKeys> Parse(std::string_view text);
    // The single user of VOLTWING_HMAC_USER and VOLTWING_HMAC_SECRET; fails when either is unset.
    static engine::Result<CollectorKeys> FromEnvironment();

    void Add(std::string user, std::string secret);
    // The key of `user`, or null for an unknown user.
    const std::string* Find(std::string_view user) const;
    std::size_t size() const { return keys_.size(); }

private:
    std::map<std::string, std::string, std::less<>> keys_;
};

}  // namespace voltwing::collector
