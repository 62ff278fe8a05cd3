/*
 * Runs the http command in process against a local server and checks its exit status, standard
 * output and standard error. RunVoltwing turns a list of arguments into a RunCli call and returns
 * all three as an Outcome. The fixture gives each test its own EchoServer and a JSON body file.
 * The server answers a request and notes its method, which lets a test check what was really sent
 * and not only what was printed.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/Cli.h"
#include "app/CommandRegistry.h"
#include "tests/support/LoopbackServer.h"

namespace voltwing::app {
namespace {

// A server that keeps connections alive, as integrators' servers do. The client keeps its
// connections for reuse, so a short keep-alive lets the server stop quickly.
class EchoServer : public voltwing::testing::LoopbackServer {
public:
    EchoServer() {
        server_.set_keep_alive_timeout(1);
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hi there", "text/plain");
        });
        // Runs on a server thread while the test thread may call lastMethod(), so both take the
        // mutex. Only this handler records a method; a GET of /hello leaves the last one in place.
        auto echo = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            lastMethod_ = req.method;
            res.set_content(req.body, "application/json");
        };
        server_.Post("/echo", echo);
        server_.Put("/echo", echo);
        Start();
    }
    // The handlers use mutex_ and lastMethod_, which are already destroyed when the base
    // destructor runs, so serving has to end here.
    ~EchoServer() override { Stop(); }
    std::string lastMethod() {
        std::lock_guard lock(mutex_);
        return lastMethod_;
    }

private:
    std::mutex mutex_;
    // Empty until a POST or PUT reaches /echo.
    std::string lastMethod_;
};

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome RunVoltwing(std::vector<std::string> args) {
    // The program name goes in before any pointer is taken, since inserting moves the strings.
    // {"http", "get", url} becomes four arguments.
    args.insert(args.begin(), "voltwing");
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    int status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

class HttpCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A secret from the caller's shell or an earlier test would let the --sign case get past
        // the missing-secret error it expects.
        unsetenv("VOLTWING_HMAC_SECRET");
        // The process id keeps test processes running at the same time from sharing a file.
        bodyFile = std::filesystem::temp_directory_path() /
                   ("voltwing-http-body-" + std::to_string(::getpid()) + ".json");
        // The spaces are deliberate: the expected echo has none, so a body sent byte for byte
        // would fail. The temporary stream closes at the end of the statement, so the file is
        // complete before a command reads it.
        std::ofstream(bodyFile) << R"({ "level": 3, "name": "测试" })";
    }
    void TearDown() override { std::filesystem::remove(bodyFile); }

    EchoServer server;
    std::filesystem::path bodyFile;
};

TEST_F(HttpCommandTest, EachFormPrintsTheResponseBody) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string method;
    };
    const std::string body = bodyFile.string();
    const std::vector<Case> cases = {
        {{"http", "get", server.Url("/hello")}, "hi there", ""},
        {{"http", "get", server.Url("/hello"), "--blocking"}, "hi there", ""},
        {{"http", "post", server.Url("/echo"), "--body", body},
         R"({"level":3,"name":"测试"})",
         "POST"},
        {{"http", "put", server.Url("/echo"), "--body", body},
         R"({"level":3,"name":"测试"})",
         "PUT"},
        // The blocking PUT goes out as POST.
        {{"http", "put", server.Url("/echo"), "--body", body, "--blocking"},
         R"({"level":3,"name":"测试"})",
         "POST"},
    };
    for (const auto& c : cases) {
        Outcome o = RunVoltwing(c.args);
        EXPECT_EQ(o.status, 0) << c.args[1] << " " << o.err;
        EXPECT_EQ(o.out, c.out) << c.args[1];
        // An empty method skips the check. The methods compared run POST, PUT, POST, so a value
        // left by the previous case can't pass for a new request.
        if (!c.method.empty()) {
            EXPECT_EQ(server.lastMethod(), c.method);
        }
    }
}

TEST_F(HttpCommandTest, FailuresGoToStandardErrorWithStatusOne) {
    struct Case {
        std::vector<std::string> args;
        std::string errorPart;
    };
    const std::vector<Case> cases = {
        {{"http", "get", server.Url("/missing")}, "404"},
        {{"http", "post", server.Url("/echo"), "--blocking", "--timeout", "2000", "--body",
          "/nonexistent/body.json"},
         "body.json"},
        {{"http", "post", "http://127.0.0.1:1/refused", "--blocking"}, ""},
        {{"http", "get", "http://127.0.0.1:1/refused", "--blocking"}, "GET"},
        {{"http", "get", server.Url("/missing"), "--blocking"}, "404"},
        {{"http", "post", server.Url("/echo"), "--sign"}, "VOLTWING_HMAC_SECRET"},
    };
    for (const auto& c : cases) {
        Outcome o = RunVoltwing(c.args);
        EXPECT_EQ(o.status, 1) << c.args[2] << " out: " << o.out;
        EXPECT_TRUE(o.out.empty()) << o.out;
        // Needed beside the search below, which succeeds at position 0 of any text when errorPart
        // is empty.
        EXPECT_FALSE(o.err.empty());
        EXPECT_NE(o.err.find(c.errorPart), std::string::npos) << o.err;
    }
}

// The name goes into a quoted field of the Authorization header: one that would end the quote is
// refused before any request, in every form.
TEST_F(HttpCommandTest, ASigningUserNameTheHeaderCannotCarryIsRefusedBeforeTheRequest) {
    ::setenv("VOLTWING_HMAC_SECRET", "test-key", 1);
    ::setenv("VOLTWING_HMAC_USER", "al\"ice\", signature=\"forged", 1);
    for (const char* form : {"--blocking", "--timeout"}) {
        std::vector<std::string> args = {"http", "post", server.Url("/echo"), "--sign", form};
        // Unlike --blocking, --timeout takes a value, so the second round ends in "--timeout",
        // "5000".
        if (std::string(form) == "--timeout") args.push_back("5000");
        Outcome o = RunVoltwing(args);
        // These checks don't end the test on failure, so the user name is still unset at the end;
        // SetUp clears only the secret.
        EXPECT_EQ(o.status, 1) << form;
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_NE(o.err.find("VOLTWING_HMAC_USER"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("a double quote"), std::string::npos) << o.err;
    }
    EXPECT_EQ(server.lastMethod(), "") << "a request went out";
    ::unsetenv("VOLTWING_HMAC_USER");
}

TEST_F(HttpCommandTest, ATimeOutForTheBlockingGetIsAUsageError) {
    // The last check fetches the same address with --timeout alone and succeeds, so it is the
    // pairing with --blocking that is refused.
    Outcome o = RunVoltwing({"http", "get", server.Url("/hello"), "--blocking", "--timeout", "50"});
    EXPECT_EQ(o.status, kExitUsage);
    EXPECT_TRUE(o.out.empty()) << o.out;
    EXPECT_NE(o.err.find("--timeout"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("blocking get"), std::string::npos) << o.err;
    // The other forms take it.
    EXPECT_EQ(RunVoltwing({"http", "get", server.Url("/hello"), "--timeout", "5000"}).status, 0);
}

}  // namespace
}  // namespace voltwing::app
