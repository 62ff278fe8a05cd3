/*
 * Exercises platform detection, file access and path handling against a real temporary folder.
 * File operations report through result objects, so the tests look at ok() first, then at the
 * value or at the error text, which has to name the path and the reason. The data-file test builds
 * links, a pipe and an oversized file to pin down which paths are refused and why. The platform
 * override and the assets path are process-wide settings, so the tests that change them also set
 * them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "tests/engine/platform/TempDir.h"

namespace engine {
namespace {

TEST(ApplicationTest, PlatformOverrideAndNames) {
    EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer);
    Application::SetPlatformOverride(RuntimePlatform::IPhonePlayer);
    EXPECT_EQ(Application::platform(), RuntimePlatform::IPhonePlayer);
    // An empty optional removes the override and detection applies again. Without this step later
    // tests in the same process would still see the iPhone platform.
    Application::SetPlatformOverride(std::nullopt);
    EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer);

    EXPECT_STREQ(RuntimePlatformName(RuntimePlatform::Android), "Android");
    EXPECT_STREQ(RuntimePlatformName(RuntimePlatform::IPhonePlayer), "IPhonePlayer");
    EXPECT_STREQ(RuntimePlatformName(RuntimePlatform::WindowsEditor), "WindowsEditor");
    EXPECT_STREQ(RuntimePlatformName(RuntimePlatform::LinuxPlayer), "LinuxPlayer");
    EXPECT_STREQ(RuntimePlatformName(RuntimePlatform::WebGLPlayer), "WebGLPlayer");
    // 99 matches no enumerator, so this reaches the fallback name. The result must be a real
    // string, not null.
    EXPECT_STREQ(RuntimePlatformName(static_cast<RuntimePlatform>(99)), "Unknown");
}

TEST(ApplicationTest, StreamingAssetsPathDefaultsAndCanBeSet) {
    EXPECT_EQ(Application::streamingAssetsPath(), "assets/StreamingAssets");
    Application::SetStreamingAssetsPath("/data/raw");
    EXPECT_EQ(Application::streamingAssetsPath(), "/data/raw");
    // Puts the default back, since the path is shared by the whole process.
    Application::SetStreamingAssetsPath("assets/StreamingAssets");
}

class FilesTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so each one starts with its own folder and
    // file names cannot clash.
    test::TempDir dir;
};

TEST_F(FilesTest, TextAndBytesRoundTrip) {
    const std::string path = dir.File("map.json");
    // Holds characters of several UTF-8 bytes and a final newline, so a changed encoding or line
    // ending would show.
    const std::string text = "{\"name\":\"中文 ☃\"}\n";
    ASSERT_TRUE(Files::WriteAllText(path, text).ok());
    EXPECT_TRUE(Files::Exists(path));
    EXPECT_FALSE(Files::IsDirectory(path));
    EXPECT_EQ(Files::ReadAllText(path).value(), text);

    // Zero bytes at the start and in the middle would cut the data short if it were handled as a C
    // string. Writing these five bytes over the longer text also shows that the old tail is gone.
    const Bytes binary = {0x00, 0xFF, 0x10, 0x00, 0x7F};
    ASSERT_TRUE(Files::WriteAllBytes(path, binary).ok());
    EXPECT_EQ(Files::ReadAllBytes(path).value(), binary);

    ASSERT_TRUE(Files::WriteAllText(path, "").ok());  // truncates
    EXPECT_EQ(Files::ReadAllText(path).value(), "");
}

TEST_F(FilesTest, LargeFileIsReadWhole) {
    const std::string path = dir.File("large.bin");
    // 307,217 bytes, deliberately not a round block size, so the last read is a partial one.
    Bytes data(300 * 1024 + 17);
    // Values wrap at 256: index 9 gives 279, stored as 23. Neighbouring bytes differ, so a lost or
    // shifted piece changes the comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31);
    ASSERT_TRUE(Files::WriteAllBytes(path, data).ok());
    EXPECT_EQ(Files::ReadAllBytes(path).value(), data);
}

TEST_F(FilesTest, ByteOrderMarkIsDropped) {
    const std::string path = dir.File("bom.txt");
    // The hex escape ends at "h", which is no hex digit, so the three mark bytes are followed by
    // plain "hello".
    ASSERT_TRUE(Files::WriteAllText(path, "\xEF\xBB\xBFhello").ok());
    EXPECT_EQ(Files::ReadAllText(path).value(), "hello");
}

TEST_F(FilesTest, ErrorsNameThePathAndTheReason) {
    const std::string missing = dir.File("missing.json");
    auto text = Files::ReadAllText(missing);
    ASSERT_FALSE(text.ok());
    EXPECT_NE(text.error().find(missing), std::string::npos) << text.error();
    EXPECT_NE(text.error().find("No such file"), std::string::npos) << text.error();
    EXPECT_FALSE(Files::Exists(missing));
    // Asking a failed result for its value throws; callers have to test ok() first.
    EXPECT_THROW(text.value(), BadResultAccess);

    auto folder = Files::ReadAllBytes(dir.path());
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error().find("folder"), std::string::npos) << folder.error();

    EXPECT_FALSE(Files::ReadAllText("").ok());

    // Writing does not create missing parent folders; that is left to CreateDirectories.
    auto write = Files::WriteAllText(dir.File("no/such/folder/x.txt"), "x");
    ASSERT_FALSE(write.ok());
    EXPECT_NE(write.error().find("no/such/folder/x.txt"), std::string::npos) << write.error();
}

TEST_F(FilesTest, InvalidUtf8TextIsAnErrorWithItsOffset) {
    const std::string path = dir.File("latin1.txt");
    // The bytes of "caf" take offsets 0 to 2, so the bad one is at 3. 0xE9 opens a three-byte
    // UTF-8 sequence, but "!" cannot continue it.
    ASSERT_TRUE(Files::WriteAllText(path, "caf\xE9!").ok());
    auto text = Files::ReadAllText(path);
    ASSERT_FALSE(text.ok());
    EXPECT_NE(text.error().find("offset 3"), std::string::npos) << text.error();
    EXPECT_NE(text.error().find(path), std::string::npos) << text.error();
    // The bytes are still there for a caller that knows the encoding.
    EXPECT_EQ(Files::ReadAllBytes(path).value().size(), 5u);
}

// The raw data folder hands out its own regular files only: what a link points at decides, and
// nothing that is not a plain file (or is too large) is read at all.
TEST_F(FilesTest, DataFilesAreRegularFilesInsideTheirFolderWithinTheLimit) {
    namespace fs = std::filesystem;
    // Everything under "data" counts as inside; secret.txt is written beside it, so reaching it
    // means leaving the root.
    const std::string root = dir.File("data");
    fs::create_directories(dir.File("data/json"));
    ASSERT_TRUE(Files::WriteAllText(dir.File("data/json/a.json"), "{\"inside\":1}").ok());
    ASSERT_TRUE(Files::WriteAllText(dir.File("secret.txt"), "password=hunter2").ok());
    // 101 bytes, one more than the limit of 100 used below.
    ASSERT_TRUE(Files::WriteAllText(dir.File("data/big.json"), std::string(101, 'x')).ok());
    // A relative link target is resolved from the link's own folder, so this one leads to
    // data/json/a.json and stays inside.
    fs::create_symlink("a.json", dir.File("data/json/inside-link.json"));
    fs::create_symlink(dir.File("secret.txt"), dir.File("data/json/outside-link.json"));
    fs::create_symlink("/dev/zero", dir.File("data/json/zero.json"));
    // Opening a pipe for reading normally blocks until a writer appears, and none comes here. Its
    // kind has to be found without such a wait, or the test would hang.
    ASSERT_EQ(::mkfifo(dir.File("data/json/fifo.json").c_str(), 0600), 0);

    EXPECT_EQ(Files::ReadDataText(dir.File("data/json/a.json"), root, 100).value(),
              "{\"inside\":1}");
    EXPECT_EQ(Files::ReadDataText(dir.File("data/json/inside-link.json"), root, 100).value(),
              "{\"inside\":1}");
    // Without a folder to stay in, only the kind of file and its size count.
    EXPECT_EQ(Files::ReadDataText(dir.File("secret.txt"), "", 100).value(), "password=hunter2");

    struct Case {
        std::string path;
        std::string says;
    };
    // zero.json is refused for its location, since its target is outside the root, before its
    // being a device matters. The same link is tried again without a root after the loop.
    const Case refused[] = {
        {dir.File("data/json/outside-link.json"), "outside the data folder"},
        {dir.File("data/json/zero.json"), "outside the data folder"},
        {dir.File("data/json/fifo.json"), "it is a pipe, and only regular files are read"},
        {dir.File("data/json"), "it is a folder"},
        {dir.File("data/big.json"), "larger than the limit of 100 bytes"},
        {dir.File("data/missing.json"), "No such file or directory"},
    };
    for (const Case& c : refused) {
        auto text = Files::ReadDataText(c.path, root, 100);
        ASSERT_FALSE(text.ok()) << c.path;
        // The error quotes the path the caller passed, not the target a link resolves to.
        EXPECT_NE(text.error().find("'" + c.path + "'"), std::string::npos) << text.error();
        EXPECT_NE(text.error().find(c.says), std::string::npos) << text.error();
        // An error must not carry any of the content of the file it refused.
        EXPECT_EQ(text.error().find("hunter2"), std::string::npos) << text.error();
    }
    // With an empty root the location check falls away, so now the kind of file is the reason
    // given. Reading it would never reach an end.
    auto device = Files::ReadDataText(dir.File("data/json/zero.json"), "", 100);
    ASSERT_FALSE(device.ok());
    EXPECT_NE(device.error().find("it is a device"), std::string::npos) << device.error();
}

TEST_F(FilesTest, CreateDirectories) {
    const std::string nested = dir.File("a/b/c");
    ASSERT_TRUE(Files::CreateDirectories(nested).ok());
    EXPECT_TRUE(Files::IsDirectory(nested));
    ASSERT_TRUE(Files::WriteAllText(Path::Join(nested, "f.txt"), "x").ok());
    // f.txt is a regular file, so no folder can be made beneath it, and the call has to report
    // that.
    EXPECT_FALSE(Files::CreateDirectories(Path::Join(nested, "f.txt", "d")).ok());
}

TEST(PathTest, Join) {
    struct Case {
        std::string_view first, second, joined;
    };
    // The rules in turn: exactly one slash between parts, whether or not the first ends in one; an
    // empty part adds no slash; an absolute second part replaces the first.
    const Case cases[] = {
        {"assets/StreamingAssets", "mapList.json", "assets/StreamingAssets/mapList.json"},
        {"assets/StreamingAssets/", "mapList.json", "assets/StreamingAssets/mapList.json"},
        {"jar:file:///app.apk!/assets", "json/map_001.json",
         "jar:file:///app.apk!/assets/json/map_001.json"},
        {"", "b", "b"},
        {"a", "", "a"},
        {"a", "/abs", "/abs"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Path::Join(c.first, c.second), c.joined) << c.first << " + " << c.second;
    EXPECT_EQ(Path::Join("a", "b", "c.txt"), "a/b/c.txt");
}

TEST(PathTest, Parts) {
    EXPECT_EQ(Path::FileName("a/b/map.json"), "map.json");
    EXPECT_EQ(Path::FileName("map.json"), "map.json");
    EXPECT_EQ(Path::Extension("a/b/map.json"), ".json");
    // The dot belongs to the folder name, so the file has no extension.
    EXPECT_EQ(Path::Extension("a.b/map"), "");
    // A dot with nothing after it also counts as no extension.
    EXPECT_EQ(Path::Extension("map."), "");
    EXPECT_EQ(Path::DirectoryName("a/b/map.json"), "a/b");
    // The root keeps its slash, which tells it apart from the empty result for a bare file name on
    // the next line.
    EXPECT_EQ(Path::DirectoryName("/map.json"), "/");
    EXPECT_EQ(Path::DirectoryName("map.json"), "");
    EXPECT_TRUE(Path::IsUrl("http://127.0.0.1/x"));
    // The "jar:" form counts as a URL although its scheme is not followed directly by "//".
    EXPECT_TRUE(Path::IsUrl("jar:file:///data/app.apk!/assets"));
    EXPECT_FALSE(Path::IsUrl("/home/user/assets"));
}

}  // namespace
}  // namespace engine
