#include "collector/Report.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace voltwing::collector {
namespace {

// The design events the report names, in its column order.
struct DesignColumn {
    const char* event;
    const char* heading;
};
constexpr DesignColumn kDesignColumns[] = {{"GameOpen", "opens"},
                                           {"PlayerNormalShoot", "shots"},
                                           {"PlayerPressShoot", "beams"},
                                           {"ClickMissileBtn", "missiles"},
                                           {"GetProp", "props"}};

// "level12" is 12; anything else is nullopt.
std::optional<int> LevelNumber(const std::string& name) {
    constexpr std::string_view prefix = "level";
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
    int number = 0;
    const char* end = name.data() + name.size();
    auto [ptr, ec] = std::from_chars(name.data() + prefix.size(), end, number);
    if (ec != std::errc() || ptr != end || number <= 0) return std::nullopt;
    return number;
}

struct OpenFight {
    std::string day;
    std::optional<std::int64_t> number;
    int level = 0;
    std::string lastStatus;  // of the last progression event
};

void CloseFight(const OpenFight& fight, AnalyticsReport& report) {
    for (ReportPart* part : {&report.days[fight.day], &report.overall}) {
        LevelRow& row = part->levels[fight.level];
        if (fight.lastStatus == "Fail") {
            ++row.failed;
        } else if (fight.lastStatus == "Complete") {
            ++row.completed;
        } else {
            ++row.stopped;
        }
    }
}

void PrintPart(const char* title, const ReportPart& part, std::ostream& out) {
    out << fmt::format("{}: {} fights started\n", title, part.fights);
    std::string head = "  events:";
    for (const auto& column : kDesignColumns) {
        auto it = part.designCounts.find(column.event);
        head +=
            fmt::format(" {} {}", column.heading, it == part.designCounts.end() ? 0 : it->second);
        head += column.event == kDesignColumns[std::size(kDesignColumns) - 1].event ? "" : ",";
    }
    out << head << "\n";
    if (part.levels.empty()) return;
    out << fmt::format("  {:>5} {:>8} {:>7} {:>9} {:>8}\n", "level", "reached", "failed",
                       "completed", "stopped");
    for (const auto& [level, row] : part.levels) {
        out << fmt::format("  {:>5} {:>8} {:>7} {:>9} {:>8}\n", level, row.reached, row.failed,
                           row.completed, row.stopped);
    }
}

}  // namespace

AnalyticsReport BuildReport(const std::vector<StoredEvent>& events) {
    AnalyticsReport report;
    std::map<std::pair<std::string, std::string>, OpenFight> open;  // by user and run
    for (const StoredEvent& e : events) {
        ++report.events;
        const std::pair key{e.user, e.runId};
        auto current = open.find(key);
        if (e.kind == "design") {
            // Counted on the day it arrived: design events outside a fight (GameOpen) count too.
            ++report.days[e.day].designCounts[e.name];
            ++report.overall.designCounts[e.name];
            continue;
        }
        if (e.kind != "progression") continue;
        const auto level = LevelNumber(e.name);
        if (!level) continue;
        const bool newFight =
            e.status == "Start" &&
            (*level == 1 || current == open.end() ||
             (e.fight && current->second.number && *e.fight != *current->second.number));
        if (newFight) {
            if (current != open.end()) CloseFight(current->second, report);
            OpenFight fight;
            fight.day = e.day;
            fight.number = e.fight;
            current = open.insert_or_assign(key, fight).first;
            ++report.days[e.day].fights;
            ++report.overall.fights;
        }
        if (current == open.end()) continue;
        OpenFight& fight = current->second;
        if (e.status == "Start" && *level > fight.level) {
            fight.level = *level;
            ++report.days[fight.day].levels[*level].reached;
            ++report.overall.levels[*level].reached;
        }
        fight.lastStatus = e.status;
    }
    for (const auto& [key, fight] : open) CloseFight(fight, report);
    return report;
}

void PrintReport(const AnalyticsReport& report, std::ostream& out) {
    out << fmt::format("{} events stored\n", report.events);
    for (const auto& [day, part] : report.days) PrintPart(day.c_str(), part, out);
    PrintPart("all days", report.overall, out);
}

std::string FunnelSvg(const AnalyticsReport& report) {
    const auto& levels = report.overall.levels;
    const int rows = std::max<int>(1, static_cast<int>(levels.size()));
    constexpr int kLeft = 90, kBar = 520, kRowHeight = 24, kTop = 50;
    const int width = kLeft + kBar + 290;
    const int height = kTop + rows * kRowHeight + 40;
    int most = 1;
    for (const auto& [level, row] : levels) most = std::max(most, row.reached);
    std::string svg = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" "
        "viewBox=\"0 0 {0} {1}\" font-family=\"sans-serif\" font-size=\"13\">\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        "<text x=\"{2}\" y=\"24\" font-size=\"16\" font-weight=\"bold\">Level funnel: {3} fights"
        "</text>\n"
        "<text x=\"{2}\" y=\"42\" fill=\"#555\">bar: fights that reached the level; "
        "red: failed there, grey: stopped there, green: completed it last</text>\n",
        width, height, kLeft, report.overall.fights);
    int y = kTop;
    for (const auto& [level, row] : levels) {
        const auto w = [&](int count) { return count * kBar / most; };
        svg += fmt::format(
            "<text x=\"{}\" y=\"{}\" text-anchor=\"end\">level {}</text>\n"
            "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"#4a7bd0\"/>\n",
            kLeft - 8, y + 16, level, kLeft, y + 3, w(row.reached), kRowHeight - 6);
        // The fights that ended here are the bar's right end: the part that goes no further.
        int x = kLeft + w(row.reached) - w(row.failed) - w(row.stopped) - w(row.completed);
        for (auto [count, colour] :
             {std::pair{row.failed, "#d04a4a"}, std::pair{row.stopped, "#999999"},
              std::pair{row.completed, "#3faa5a"}}) {
            if (count == 0) continue;
            svg += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\"/>\n",
                               x, y + 3, std::max(1, w(count)), kRowHeight - 6, colour);
            x += w(count);
        }
        svg += fmt::format(
            "<text x=\"{}\" y=\"{}\">{} reached, {} failed, {} stopped, {} completed</text>\n",
            kLeft + w(row.reached) + 6, y + 16, row.reached, row.failed, row.stopped,
            row.completed);
        y += kRowHeight;
    }
    if (levels.empty()) {
        svg += fmt::format("<text x=\"{}\" y=\"{}\">no fights stored</text>\n", kLeft, y + 16);
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace voltwing::collector
