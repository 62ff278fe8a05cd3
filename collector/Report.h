#pragma once
// What the stored events say: per day and over all days, the fights started, how many fights
// reached each level and where and why they ended, and the counts of the design events. A fight
// begins with its "level1" start (or a new fight number) within one user's run.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "collector/EventStore.h"

namespace voltwing::collector {

struct LevelRow {
    int reached = 0;    // fights that started this level
    int failed = 0;     // ended here with a fail
    int completed = 0;  // ended here having completed it (the last level played)
    int stopped = 0;    // ended here with neither (the game closed during the level)
};

struct ReportPart {
    int fights = 0;
    std::map<int, LevelRow> levels;           // by level number
    std::map<std::string, int> designCounts;  // by event name
};

struct AnalyticsReport {
    std::map<std::string, ReportPart> days;  // by "YYYY-MM-DD" of the fight's start
    ReportPart overall;
    long long events = 0;
};

AnalyticsReport BuildReport(const std::vector<StoredEvent>& events);
// The tables, for people.
void PrintReport(const AnalyticsReport& report, std::ostream& out);
// A bar for each level: the fights that reached it, and the share that ended there and why.
std::string FunnelSvg(const AnalyticsReport& report);

}  // namespace voltwing::collector
