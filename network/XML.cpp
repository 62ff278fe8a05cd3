#include "network/XML.h"

#include <fmt/format.h>

#include <string_view>

#include "engine/core/Scene.h"
#include "engine/platform/Files.h"
#include "engine/platform/Xml.h"
#include "engine/ui/GUI.h"
#include "network/MapObjList.h"

namespace {

// Wrapping the C string in a string_view makes this compare characters, not pointers. A node
// without a name yields an empty string in pugixml and so matches none of the names used here.
bool Named(const pugi::xml_node& node, std::string_view name) {
    return std::string_view(node.name()) == name;
}

// The concatenated text below the node, in document order. Walked without recursion: the element
// may nest arbitrarily deep.
std::string InnerText(const pugi::xml_node& node) {
    // Comments are in the tree but add no text: "1", a comment and ".5" inside one element give
    // "1.5". An element without children gives an empty string.
    std::string text;
    pugi::xml_node at = node.first_child();
    while (at) {
        if (at.type() == pugi::node_pcdata || at.type() == pugi::node_cdata) text += at.value();
        if (at.first_child()) {
            at = at.first_child();
            continue;
        }
        while (at != node && !at.next_sibling()) at = at.parent();
        // The climb has come back to the starting element. Stopping here keeps its own siblings
        // out; otherwise the text of <x> would run on into <y>.
        if (at == node) break;
        at = at.next_sibling();
    }
    return text;
}

// Being noreturn, it lets callers use the checked value right after the call without an else
// branch.
[[noreturn]] void Fail(const std::string& path, const std::string& where, const std::string& what) {
    throw MapDataError(fmt::format("'{}': {}: {}", path, where, what));
}

std::string RequiredName(const std::string& path, const pugi::xml_node& node,
                         const std::string& where) {
    pugi::xml_attribute name = node.attribute("name");
    // Only an absent attribute is a fault; an empty one is returned as an empty string.
    if (!name) Fail(path, where, "the attribute \"name\" is missing");
    return name.value();
}

// Sets the x, y and z components given among the children of `part`; others keep their value.
void ReadComponents(const std::string& path, const pugi::xml_node& part, const std::string& where,
                    engine::Vector3& value) {
    // If a component is given twice, the later one wins, because each is written as soon as it is
    // parsed.
    for (pugi::xml_node axis : part.children()) {
        if (axis.type() != pugi::node_element) continue;
        float* component = Named(axis, "x")   ? &value.x
                           : Named(axis, "y") ? &value.y
                           : Named(axis, "z") ? &value.z
                                              : nullptr;
        // Elements with other names are ignored before their text is parsed, so they may hold
        // anything.
        if (!component) continue;
        auto number = mapformat::ParseNumber(InnerText(axis));
        if (!number) Fail(path, fmt::format("{} > {}", where, axis.name()), number.error());
        *component = *number;
    }
}

}  // namespace

std::string XML::SceneName() {
    return "Assets/" + mapformat::SceneFileName("EditorScene");
}

void XML::BuildFromFile(const std::string& path, const std::string& folder) {
    auto bytes = engine::Files::ReadDataBytes(path, folder);
    if (!bytes) throw MapDataError(bytes.error());
    // Comments and processing instructions are kept in the tree so that skipping them is this
    // loader's rule, whatever the parser's defaults.
    auto document = engine::XmlDocument::LoadBytes(
        *bytes, path, pugi::parse_default | pugi::parse_comments | pugi::parse_pi);
    if (!document) throw MapDataError(document.error());
    const pugi::xml_node root = document->root();
    if (!root) throw MapDataError(fmt::format("'{}': the document has no element", path));
    if (!Named(root, "gameObjects")) {
        throw MapDataError(fmt::format("'{}': the document element is <{}>, not <gameObjects>",
                                       path, mapformat::Excerpt(root.name())));
    }

    const std::string sceneName = SceneName();
    int sceneIndex = 0;
    for (pugi::xml_node scene : root.children()) {
        if (scene.type() != pugi::node_element) continue;
        const std::string sceneWhere = fmt::format("gameObjects > scene {}", ++sceneIndex);
        if (RequiredName(path, scene, sceneWhere) != sceneName) continue;

        int objectIndex = 0;
        for (pugi::xml_node object : scene.children()) {
            if (object.type() != pugi::node_element) continue;
            std::string objectWhere = fmt::format("{} > object {}", sceneWhere, ++objectIndex);
            const std::string name = RequiredName(path, object, objectWhere);
            objectWhere += fmt::format(" (\"{}\")", mapformat::Excerpt(name));

            // Kept across the object's blocks: a block that leaves a component out reuses the
            // value an earlier block gave it.
            engine::Vector3 position, rotation, scale;
            int blockIndex = 0;
            for (pugi::xml_node block : object.children()) {
                if (block.type() != pugi::node_element) continue;
                const std::string blockWhere =
                    fmt::format("{} > transform block {}", objectWhere, ++blockIndex);
                for (pugi::xml_node part : block.children()) {
                    if (part.type() != pugi::node_element) continue;
                    engine::Vector3* target = Named(part, "position")   ? &position
                                              : Named(part, "rotation") ? &rotation
                                              : Named(part, "scale")    ? &scale
                                                                        : nullptr;
                    if (target) {
                        ReadComponents(path, part, fmt::format("{} > {}", blockWhere, part.name()),
                                       *target);
                    }
                }
                mapformat::PlaceTemplate(path, blockWhere, name, position, rotation, scale);
            }
        }
    }
}

void XML::Start() {
    mapformat::LoadDemoMap("XML", kMapFile, BuildFromFile);
}

void XML::OnGUI() {
    if (engine::GUI::Button(engine::Rect(0, 0, 200, 200), kButtonLabel)) {
        engine::SceneManager::LoadScene(kOtherScene);
    }
}
