#pragma once
// A PostgreSQL server of a test's own: Debian's postgresql binaries, a cluster made with initdb
// in a fresh temporary folder, reachable only through a Unix socket in that folder. The server
// refuses to run as root, so a test running as root runs it as the `postgres` user the package
// creates. `why` says what is missing when it cannot start.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace voltwing::testing {

class PostgresServer {
public:
    PostgresServer() {
        namespace fs = std::filesystem;
        for (const auto& version : {"17", "16", "15", "14", "13"}) {
            const fs::path bin = fs::path("/usr/lib/postgresql") / version / "bin";
            if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl")) {
                bin_ = bin;
                break;
            }
        }
        if (bin_.empty()) {
            why = "PostgreSQL is not installed (scripts/setup.sh installs Debian's postgresql)";
            return;
        }
        char pattern[] = "/tmp/voltwing-pg-XXXXXX";
        if (!::mkdtemp(pattern)) {
            why = "cannot make a temporary folder for the database";
            return;
        }
        dir_ = pattern;
        if (::geteuid() == 0) {
            const passwd* user = ::getpwnam("postgres");
            if (!user) {
                why = "running as root and there is no postgres user to run the server as";
                return;
            }
            if (::chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) {
                why = "cannot give the database folder to the postgres user";
                return;
            }
            asUser_ = "runuser -u postgres -- ";
        }
        const std::string data = dir_ + "/data";
        if (!Run(asUser_ + Quote((bin_ / "initdb").string()) + " -D " + Quote(data) +
                 " -A trust -U voltwing --no-sync --no-instructions -E UTF8 >" +
                 Quote(dir_ + "/initdb.log") + " 2>&1")) {
            why = "initdb failed: " + Tail(dir_ + "/initdb.log");
            return;
        }
        if (!Start()) {
            why = "the server did not start: " + Tail(dir_ + "/server.log");
            return;
        }
        running_ = true;
    }
    ~PostgresServer() {
        if (running_) Stop();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool running() const { return running_; }
    // The collector's address of the server's own database.
    std::string Address() const {
        return "postgres:///postgres?host=" + dir_ + "&port=" + std::to_string(kPort) +
               "&user=voltwing";
    }
    // Stops the server at once, as a crash or a lost network would; Start brings it back.
    bool Stop() {
        running_ = !Run(asUser_ + Quote((bin_ / "pg_ctl").string()) + " -D " +
                        Quote(dir_ + "/data") + " -m immediate -w stop >/dev/null 2>&1");
        return !running_;
    }
    bool Start() {
        running_ =
            Run(asUser_ + Quote((bin_ / "pg_ctl").string()) + " -D " + Quote(dir_ + "/data") +
                " -w -t 30 -l " + Quote(dir_ + "/server.log") + " -o " +
                Quote("-k " + dir_ + " -p " + std::to_string(kPort) +
                      " -c listen_addresses= -c fsync=off -c max_connections=200") +
                " start >/dev/null 2>&1");
        return running_;
    }

    std::string why;

private:
    static constexpr int kPort = 5432;  // only names the socket file in the private folder

    static std::string Quote(const std::string& text) { return "'" + text + "'"; }
    static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }
    static std::string Tail(const std::string& path) {
        std::ifstream in(path);
        std::string line, last;
        while (std::getline(in, line)) {
            if (!line.empty()) last = line;
        }
        return last.empty() ? "(no log)" : last;
    }

    std::filesystem::path bin_;
    std::string dir_;
    std::string asUser_;
    bool running_ = false;
};

}  // namespace voltwing::testing
