#pragma once
// The threads of this process and how often each went to sleep, from /proc: what tests of "this thread
// sleeps until it has work" count.

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace veltrano_test {

/** The kernel ids of this process's threads now. */
inline std::set<int> threadIds() {
    std::set<int> ids;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return ids;
    }
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') {
            ids.insert(std::atoi(entry->d_name));
        }
    }
    closedir(tasks);
    return ids;
}

/** A thread that is running now and was not in `before`; -1 when there is none. */
inline int newThread(const std::set<int>& before) {
    for (int id : threadIds()) {
        if (before.count(id) == 0) {
            return id;
        }
    }
    return -1;
}

/** The id of this process's thread named `name` (pthread_setname_np); -1 when there is none. */
inline int threadNamed(const std::string& name) {
    for (int id : threadIds()) {
        std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            return id;
        }
    }
    return -1;
}

/** Times the thread went to sleep of its own accord: one per wait that did not find its work ready. */
inline long voluntarySwitches(int tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::atol(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
        }
    }
    return -1;
}

}  // namespace veltrano_test
