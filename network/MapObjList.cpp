#include "network/MapObjList.h"

#include <fmt/format.h>

#include <cmath>
#include <exception>
#include <limits>
#include <locale>
#include <sstream>

#include "engine/core/Debug.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Http.h"

namespace mapformat {

namespace {

// Plain comparisons don't depend on the locale and are defined for negative char values, such as
// bytes of UTF-8 text.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string Location(const std::string& where, std::string_view key) {
    return where.empty() ? std::string(key) : fmt::format("{}.{}", where, key);
}

std::string Describe(const engine::JsonValue& value) {
    if (value.is_string()) {
        return fmt::format("the string \"{}\"", Excerpt(value.get_ref<const std::string&>()));
    }
    if (value.is_number()) return "the number " + Excerpt(engine::Json::Dump(value));
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_null()) return "null";
    return value.is_array() ? "an array" : "an object";
}

}  // namespace

std::string SceneFileName(std::string_view base) {
    return fmt::format("{}.{}", base, kSceneFileExtension);
}

std::string Excerpt(std::string_view text, std::size_t limit) {
    std::size_t cut = text.size();
    if (text.size() > limit) {
        // Cut on a character boundary so the message stays valid UTF-8.
        cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    }
    // Control characters written as escapes: a NUL would end the message where it is printed,
    // and a line break or a terminal code would make it say something else.
    std::string excerpt;
    excerpt.reserve(cut);
    for (const char c : text.substr(0, cut)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            excerpt += fmt::format("\\u{:04x}", byte);
        } else {
            excerpt += c;
        }
    }
    return cut < text.size() ? excerpt + "..." : excerpt;
}

// Checks the grammar by hand and leaves just the conversion to the stream, which alone would stop
// quietly at the first character it can't use. For example, " -1,234.5e1 " is trimmed, rebuilt as
// -1234.5e1 and read as -12345.
engine::Result<float> ParseNumber(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;

    const auto notANumber = [text] {
        return engine::Fail("\"{}\" is not a number", Excerpt(text));
    };
    // Rebuilt without the separators, so the conversion sees the plain C form.
    std::string plain;
    std::size_t i = begin;
    if (i < end && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    bool digits = false;
    // A comma needs a digit on both sides, but group size isn't checked: 1,234 becomes 1234 and
    // 1,2 becomes 12, while ,5 and 1,,2 leave the loop at a comma and are refused by the end check
    // below.
    while (i < end) {
        if (IsDigit(text[i])) {
            plain += text[i++];
            digits = true;
        } else if (text[i] == ',' && digits && i + 1 < end && IsDigit(text[i + 1])) {
            ++i;  // a thousands separator sits between digits of the whole part
        } else {
            break;
        }
    }
    // `digits` carries over from the whole part, so 5. and .5 both pass and a lone point doesn't.
    if (i < end && text[i] == '.') {
        plain += text[i++];
        while (i < end && IsDigit(text[i])) {
            plain += text[i++];
            digits = true;
        }
    }
    if (digits && i < end && (text[i] == 'e' || text[i] == 'E')) {
        plain += text[i++];
        if (i < end && (text[i] == '+' || text[i] == '-')) plain += text[i++];
        bool exponentDigits = false;
        while (i < end && IsDigit(text[i])) {
            plain += text[i++];
            exponentDigits = true;
        }
        if (!exponentDigits) return notANumber();
    }
    // Leftover text means refusal, not a partial read: 12abc stops at the a, and 1.5,0 at the
    // comma. Words such as nan and inf fail for want of digits.
    if (!digits || i != end) return notANumber();

    // The classic locale keeps the process locale's decimal separator out of it. Read straight
    // into a float: going through a double first rounds twice and can land one step off.
    {
        std::istringstream in(plain);
        in.imbue(std::locale::classic());
        float value = 0;
        in >> value;
        if (!in.fail()) return value;
    }
    // Some libraries refuse results that underflow to a subnormal or zero float; those are still
    // numbers, so they are taken from the double. Anything beyond the float range is refused.
    std::istringstream in(plain);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    // 1e39 overflows the float read, arrives here as a finite double above the float maximum and
    // is refused; 1e400 already fails as a double.
    if (in.fail() || !std::isfinite(value) ||
        std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return engine::Fail("\"{}\" is out of range for a 32-bit float", Excerpt(text));
    }
    return static_cast<float>(value);
}

engine::JsonValue ParseJson(std::string_view text, const std::string& file) {
    auto parsed = engine::Json::Parse(text);
    if (!parsed) throw MapDataError(fmt::format("'{}': {}", file, parsed.error()));
    return std::move(*parsed);
}

void LoadDemoMap(const char* loader, const char* mapFile,
                 void (*build)(const std::string& path, const std::string& folder)) {
    const std::string folder = engine::Application::streamingAssetsPath();
    const std::string path = folder + mapFile;
    if (engine::Path::IsUrl(folder)) {
        engine::Debug::LogError(fmt::format(
            "{}: the map '{}' was not loaded: the raw data folder is a URL, and this demo "
            "reads its map from a folder on disk only",
            loader, engine::RedactUrl(path)));
        return;
    }
    try {
        build(path, folder);
    } catch (const std::exception& e) {
        engine::Debug::LogError(fmt::format("{}: loading the map stopped: {}", loader, e.what()));
    }
}

void PlaceTemplate(const std::string& file, const std::string& where, const std::string& name,
                   engine::Vector3 position, engine::Vector3 rotation, engine::Vector3 scale) {
    const std::string path = std::string(kTemplateFolder) + name;
    // Checked first: the engine would only log the miss and hand back nothing to copy.
    if (!engine::Resources::Has(path)) {
        throw MapDataError(fmt::format("'{}': {}: there is no object template \"{}\"", file, where,
                                       Excerpt(path, 200)));
    }
    engine::Ref<engine::GameObject> original = engine::Resources::Load(path);
    // A template that exists can still load as null; that gets its own message, before Instantiate
    // is given it.
    if (!original) {
        throw MapDataError(fmt::format("'{}': {}: the object template \"{}\" could not be loaded",
                                       file, where, path));
    }
    engine::GameObject* copy =
        engine::Instantiate(original, position, engine::Quaternion::Euler(rotation), nullptr);
    // Instantiate is given no scale, so it is set on the copy afterwards.
    copy->transform()->SetLocalScale(scale);
}

// Never returns, so callers use a value right after its check without an else. An empty `where`
// means the root, and the message then leaves the location out.
void JsonMapReader::Fail(const std::string& where, const std::string& what) const {
    if (where.empty()) throw MapDataError(fmt::format("'{}': {}", file_, what));
    throw MapDataError(fmt::format("'{}': {}: {}", file_, where, what));
}

// The kind is checked first, so that an array or a number is reported as such and not as a missing
// member. A member that is present but null counts as found, which lets callers test for null
// themselves.
const engine::JsonValue& JsonMapReader::Member(const engine::JsonValue& object, const char* key,
                                               const std::string& where) const {
    if (!object.is_object())
        Fail(where, fmt::format("expected an object, found {}", Describe(object)));
    auto it = object.find(key);
    if (it == object.end()) Fail(where, fmt::format("the member \"{}\" is missing", key));
    return *it;
}

const engine::JsonValue& JsonMapReader::Array(const engine::JsonValue& object, const char* key,
                                              const std::string& where) const {
    const engine::JsonValue& value = Member(object, key, where);
    if (!value.is_array()) {
        Fail(Location(where, key), fmt::format("expected an array, found {}", Describe(value)));
    }
    return value;
}

const engine::JsonValue& JsonMapReader::Object(const engine::JsonValue& object, const char* key,
                                               const std::string& where) const {
    const engine::JsonValue& value = Member(object, key, where);
    if (!value.is_object()) {
        Fail(Location(where, key), fmt::format("expected an object, found {}", Describe(value)));
    }
    return value;
}

std::string JsonMapReader::String(const engine::JsonValue& object, const char* key,
                                  const std::string& where) const {
    const engine::JsonValue& value = Member(object, key, where);
    if (!value.is_string()) {
        Fail(Location(where, key), fmt::format("expected a string, found {}", Describe(value)));
    }
    return value.get<std::string>();
}

int32_t JsonMapReader::Int32(const engine::JsonValue& object, const char* key,
                             const std::string& where) const {
    const engine::JsonValue& value = Member(object, key, where);
    // This tests how the number is stored, not its value: 3.0 is parsed as floating point and
    // refused.
    if (!value.is_number_integer()) {
        Fail(Location(where, key), fmt::format("expected an integer, found {}", Describe(value)));
    }
    // Unsigned values are compared as unsigned: 18446744073709551615 read as int64_t would turn
    // into -1 and pass the signed test.
    const bool fits = value.is_number_unsigned()
                          ? value.get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()}
                          : value.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                value.get<int64_t>() <= std::numeric_limits<int32_t>::max();
    if (!fits) {
        Fail(Location(where, key),
             fmt::format("{} is out of range for a 32-bit integer", engine::Json::Dump(value)));
    }
    return static_cast<int32_t>(value.get<int64_t>());
}

// `at` grows in two steps: it names the array while the array itself is in doubt, then gains [0]
// for faults in the element. Elements after the first are ignored.
const engine::JsonValue& JsonMapReader::FirstElement(const engine::JsonValue& object,
                                                     const char* key, const std::string& where,
                                                     std::string& at) const {
    const engine::JsonValue& array = Array(object, key, where);
    at = Location(where, key);
    if (array.empty()) Fail(at, "the array is empty: element 0 holds the value");
    at += "[0]";
    const engine::JsonValue& element = array.front();
    if (!element.is_object()) {
        Fail(at, fmt::format("expected an object, found {}", Describe(element)));
    }
    return element;
}

engine::Vector3 JsonMapReader::Coordinates(const engine::JsonValue& element,
                                           const std::string& at) const {
    float xyz[3] = {0, 0, 0};
    const char* const axes[3] = {"x", "y", "z"};
    for (int axis = 0; axis < 3; ++axis) {
        const engine::JsonValue& value = Member(element, axes[axis], at);
        // A bare JSON number is refused: "x": "1.5" is read, "x": 1.5 is not.
        if (!value.is_string()) {
            Fail(Location(at, axes[axis]),
                 fmt::format("expected a number written as a string, found {}", Describe(value)));
        }
        auto number = ParseNumber(value.get_ref<const std::string&>());
        if (!number) Fail(Location(at, axes[axis]), number.error());
        xyz[axis] = *number;
    }
    return {xyz[0], xyz[1], xyz[2]};
}

// Reading and reporting share one pass: `onObject` runs for an entry before the next one is looked
// at, so a fault in the third entry comes after two callbacks. Whatever lasting effect those had
// remains when the exception leaves.
void JsonMapReader::ForEachObject(const engine::JsonValue& root,
                                  const std::function<bool(const std::string&)>& keepScene,
                                  const std::function<void(const JsonMapObject&)>& onObject) const {
    const engine::JsonValue& groups = Array(root, "GameObjects", "");
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::string group = fmt::format("GameObjects[{}]", g);
        const engine::JsonValue& scenes = Array(groups[g], "scenes", group);
        for (std::size_t s = 0; s < scenes.size(); ++s) {
            const std::string scene = fmt::format("{}.scenes[{}]", group, s);
            // The name is needed even to skip: a scene without a string name fails the walk, while
            // a skipped scene may lack "gameObject" altogether.
            if (!keepScene(String(scenes[s], "name", scene))) continue;
            const engine::JsonValue& objects = Array(scenes[s], "gameObject", scene);
            for (std::size_t o = 0; o < objects.size(); ++o) {
                const std::string where = fmt::format("{}.gameObject[{}]", scene, o);
                const engine::JsonValue& entry = objects[o];
                std::string name = String(entry, "name", where);
                // The three elements are looked up before any of their numbers is read: an entry
                // wrong in several places reports a missing or misshapen element first.
                std::string atPosition, atRotation, atScale;
                const engine::JsonValue& p = FirstElement(entry, "position", where, atPosition);
                const engine::JsonValue& r = FirstElement(entry, "rotation", where, atRotation);
                const engine::JsonValue& s = FirstElement(entry, "scale", where, atScale);
                const engine::Vector3 position = Coordinates(p, atPosition);
                const engine::Vector3 rotation = Coordinates(r, atRotation);
                const engine::Vector3 scale = Coordinates(s, atScale);
                // `entry` and `where` are passed as references, and `where` ends with this
                // iteration, so a callback must copy what it wants to keep.
                onObject(JsonMapObject{entry, where, std::move(name), position, rotation, scale});
            }
        }
    }
}

}  // namespace mapformat
