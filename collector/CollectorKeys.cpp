/*
 * Builds the user-to-key table from a file, a text or two environment variables, and looks keys up
 * by user name. FromFile reads the whole file and hands it to Parse, adding the path to whatever
 * error comes back. Both Parse and FromEnvironment fill the table through Add, and neither returns
 * an empty table as a success.
 */
#include "collector/CollectorKeys.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace voltwing::collector {

engine::Result<CollectorKeys> CollectorKeys::FromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return engine::Fail("cannot read the key file {}", path);
    std::ostringstream text;
    text << in.rdbuf();
    auto keys = Parse(text.str());
    if (!keys) return engine::Fail("the key file {}: {}", path, keys.error());
    return keys;
}

engine::Result<CollectorKeys> CollectorKeys::Parse(std::string_view text) {
    CollectorKeys keys;
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Reading by fields ignores leading blanks, so an indented '#' also starts a comment. A
        // key can't contain white space: "ann my key" yields a third field and is refused.
        std::istringstream fields(line);
        std::string user;
        std::string secret;
        std::string extra;
        if (!(fields >> user) || user.front() == '#') continue;
        if (!(fields >> secret) || (fields >> extra)) {
            return engine::Fail("line {} is not a user name and a key separated by white space",
                                number);
        }
        keys.Add(std::move(user), std::move(secret));
    }
    if (keys.size() == 0) return engine::Fail("it names no user");
    return keys;
}

engine::Result<CollectorKeys> CollectorKeys::FromEnvironment() {
    const char* user = std::getenv("VOLTWING_HMAC_USER");
    const char* secret = std::getenv("VOLTWING_HMAC_SECRET");
    // A variable set to an empty string counts as unset.
    if (!user || !*user || !secret || !*secret) {
        return engine::Fail(
            "no signing keys: give a key file with --keys FILE, or set VOLTWING_HMAC_USER and "
            "VOLTWING_HMAC_SECRET");
    }
    CollectorKeys keys;
    keys.Add(user, secret);
    return keys;
}

void CollectorKeys::Add(std::string user, std::string secret) {
    // A repeated user replaces the earlier key, so in a file the last line for a name wins.
    keys_[std::move(user)] = std::move(secret);
}

const std::string* CollectorKeys::Find(std::string_view user) const {
    auto it = keys_.find(user);
    return it == keys_.end() ? nullptr : &it->second;
}

}  // namespace voltwing::collector
