// Cookie-file lines: any lines import, list and export without fault.
#include <string>
#include <vector>

#include "engine/platform/Http.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<std::string> lines;
    std::string_view rest = fuzz::Text(data, size);
    while (!rest.empty()) {
        // A newline at the very end adds no empty line, but a blank line inside the text does:
        // "a\n\nb\n" gives "a", "" and "b".
        const std::size_t end = rest.find('\n');
        lines.emplace_back(rest.substr(0, end));
        // Without the npos test, end + 1 would wrap to 0 and take the same text again for ever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    engine::CookieJar jar;
    jar.ImportLines(lines);
    for (const engine::Cookie& cookie : jar.cookies()) (void)cookie.name.size();
    engine::CookieJar again;
    again.ImportLines(jar.ExportLines());
    (void)again.cookies();
    return 0;
}
