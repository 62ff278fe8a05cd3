#include <string>

#include "app/Cli.h"
#include "app/Page.h"

int main(int argc, char** argv) {
    const int status = voltwing::app::RunCli(argc, argv);
#if defined(__EMSCRIPTEN__)
    // A run that started goes on after main returns and tells the page itself how it ended.
    if (status != 0) voltwing::app::TellPage("ended", std::to_string(status));
#endif
    return status;
}
