/*
 * Checks how the program settles on its data folder: by searching upward from a start folder, from
 * an explicit argument, from an environment variable or from the built tree's path. Some tests
 * call the resolver functions directly, others run a command or fork the built executable and read
 * back what it printed. The environment and the current folder belong to the whole process, so two
 * scoped classes change them for one block and undo the change on leaving it. A scope that enters
 * a temporary folder is declared after that folder, so it leaves before the folder object is
 * destroyed.
 */
#include "app/DataFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "tests/app/CliRunner.h"
#include "tests/engine/platform/TempDir.h"

namespace {

namespace fs = std::filesystem;
using voltwing::app::FindDataFolderFrom;
using voltwing::app::kDataDirVariable;
using voltwing::app::ResolveDataFolder;
using voltwing::testing::CliRun;
using voltwing::testing::RunVoltwing;

// Made absolute before any test changes the current folder: through ccache, __FILE__ is relative
// to the build folder.
const fs::path kShipped =
    fs::absolute(fs::path(__FILE__).parent_path() / "../../assets/StreamingAssets");

// Compares the folders on disk rather than their spelling, so a path with ".." in it equals its
// short form. With the error_code overload a missing path gives false instead of throwing.
bool SameFolder(const std::string& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// Sets (or clears) an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may stop being valid once the variable changes. An empty old_ means the variable
        // was not set, and the destructor then clears it again.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object.
    const char* name_;
    std::optional<std::string> old_;
};

// Runs from another current folder for one test.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::string& folder) : old_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~ScopedCurrentFolder() { fs::current_path(old_); }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    fs::path old_;
};

std::size_t LineCount(const std::string& text) {
    std::size_t lines = 0;
    // Adds one for each newline, so a last line without one is not counted: "a\nb" gives 1.
    for (char c : text) lines += c == '\n';
    return lines;
}

TEST(DataFolder, IsFoundInTheExecutablesFolderOrAFolderAboveIt) {
    engine::test::TempDir tree;
    fs::create_directories(tree.File("assets/StreamingAssets"));
    fs::create_directories(tree.File("build/release/app"));

    // The start folder is three levels below the root of the tree, and none of the levels between
    // holds the assets, so the search has to climb to the root.
    auto found = FindDataFolderFrom(tree.File("build/release/app"));
    ASSERT_TRUE(found);
    EXPECT_TRUE(SameFolder(*found, tree.File("assets/StreamingAssets")));
    found = FindDataFolderFrom(tree.path());
    ASSERT_TRUE(found);
    EXPECT_TRUE(SameFolder(*found, tree.File("assets/StreamingAssets")));

    engine::test::TempDir elsewhere;
    // Holds as long as no folder above the temporary one has an assets/StreamingAssets of its own.
    EXPECT_FALSE(FindDataFolderFrom(elsewhere.path()));
    EXPECT_FALSE(FindDataFolderFrom(""));
}

TEST(DataFolder, TheCommandLineComesFirstThenTheVariableThenTheBuild) {
    engine::test::TempDir given, named;
    {
        ScopedVariable variable(kDataDirVariable, named.path());
        // The variable is set here too, so this shows the argument winning and not merely being
        // used.
        EXPECT_EQ(ResolveDataFolder(given.path()), given.path());
        EXPECT_EQ(ResolveDataFolder(""), named.path());
    }
    {
        ScopedVariable variable(kDataDirVariable, "http://127.0.0.1:9/data");
        // An address comes back unchanged and without a folder check. Nothing has to listen on
        // that port.
        EXPECT_EQ(ResolveDataFolder(""), "http://127.0.0.1:9/data");
    }
    {
        // Clearing the variable keeps a value from the developer's shell out of the result.
        ScopedVariable variable(kDataDirVariable, std::nullopt);
        EXPECT_TRUE(SameFolder(ResolveDataFolder(""), kShipped));
    }
}

// The fallback for builds outside the repository names the tree's data by an absolute path, so it
// holds from any current folder.
TEST(DataFolder, TheBuiltTreesDataIsFoundFromAnyCurrentFolder) {
    engine::test::TempDir elsewhere;
    ScopedCurrentFolder in(elsewhere.path());
    const std::string tree = voltwing::app::BuiltTreeDataFolder();
    // Checked before the comparison, since a relative path would be resolved against the temporary
    // folder.
    EXPECT_TRUE(fs::path(tree).is_absolute()) << tree;
    EXPECT_TRUE(SameFolder(tree, kShipped)) << tree;
}

TEST(DataFolder, AVariableNamingNoFolderIsAClearError) {
    engine::test::TempDir dir;
    ScopedVariable variable(kDataDirVariable, dir.File("nowhere"));
    try {
        ResolveDataFolder("");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(kDataDirVariable), std::string::npos) << e.what();
        // The message has to name both the variable and its value, so that a user can see which
        // setting to correct.
        EXPECT_NE(std::string(e.what()).find(dir.File("nowhere")), std::string::npos) << e.what();
    }

    // The same failure through the command line: status 1, the message on the error stream and
    // nothing on standard output.
    const CliRun run = RunVoltwing({"maps"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(kDataDirVariable), std::string::npos) << run.err;
}

TEST(DataFolder, MapsWorksFromAnyCurrentFolder) {
    engine::test::TempDir somewhere;
    ScopedVariable variable(kDataDirVariable, std::nullopt);
    const std::string before = engine::Application::streamingAssetsPath();
    // Declared outside the block so that the checks run after the current folder has been
    // restored.
    CliRun run;
    {
        ScopedCurrentFolder cwd(somewhere.path());
        run = RunVoltwing({"maps"});
    }
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LineCount(run.out), 18u) << run.out;
    // The run must not leave its own data path behind for later code in this process.
    EXPECT_EQ(engine::Application::streamingAssetsPath(), before);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `program` with `args` in `folder`, its output and errors going to files there.
CliRun RunIn(const std::string& folder, const std::string& program,
             const std::vector<std::string>& args) {
    const std::string outPath = folder + "/out.txt", errPath = folder + "/err.txt";
    // execv takes pointers to non-const char, hence the casts. The pointers refer to the strings
    // in program and args, and the list must end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Cleared in the parent before the fork, because the child inherits the environment and setenv
    // is not async-signal-safe. The parent's value returns when this function ends.
    ScopedVariable variable(kDataDirVariable, std::nullopt);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec: the test may have threads.
        const int outFile = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFile = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A failed setup exits with 126 and a failed execv with 127, as shells do. _exit skips the
        // exit handlers and buffered output copied from the parent. Since chdir comes before
        // execv, a relative program path would be looked up in the new folder.
        if (::chdir(folder.c_str()) != 0 || outFile < 0 || errFile < 0 ||
            ::dup2(outFile, STDOUT_FILENO) < 0 || ::dup2(errFile, STDERR_FILENO) < 0) {
            ::_exit(126);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    CliRun run;
    int status = 0;
    // When the fork or the wait fails there is no exit status to decode, so the result keeps its
    // default values.
    if (child < 0 || ::waitpid(child, &status, 0) != child) return run;
    // A child ended by a signal has no exit code and is reported as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

// The built executable, started as a user would from their home folder: the maps listing and the
// map demo find the shipped data, and log lines reach a file without colour markup.
TEST(DataFolder, TheBuiltExecutableRunsFromAnotherFolder) {
    // Looks for the program in the app folder beside the one holding this test executable.
    const fs::path voltwing = fs::path(voltwing::app::ExecutableFolder()) / "../app/voltwing";
    if (!fs::exists(voltwing)) GTEST_SKIP() << "build the voltwing target to run this";
    engine::test::TempDir home;

    CliRun maps = RunIn(home.path(), voltwing.string(), {"maps"});
    EXPECT_EQ(maps.status, 0) << maps.err;
    EXPECT_EQ(LineCount(maps.out), 18u) << maps.out;

    CliRun demo = RunIn(
        home.path(), voltwing.string(),
        {"--headless", "--scene", "JSONScene", "--frames", "2", "--seed", "1", "--dump-scene"});
    EXPECT_EQ(demo.status, 0) << demo.err;
    EXPECT_GT(LineCount(demo.out), 2u) << demo.out;
    EXPECT_EQ(demo.err.find("<color="), std::string::npos) << demo.err;
}

}  // namespace
