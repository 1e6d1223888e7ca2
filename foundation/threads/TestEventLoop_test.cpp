#include "foundation/threads/TestEventLoop.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

char ThreadState(int tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the command name, which is in parentheses and may hold spaces.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

} // namespace

bool ThreadStaysBlocked(int tid) {
    int asleep = 0;
    return Eventually([&] {
        asleep = ThreadState(tid) == 'S' ? asleep + 1 : 0;
        return asleep >= 3;
    });
}
