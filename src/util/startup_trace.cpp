#include "util/startup_trace.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace util {
namespace {

long long launch_ns() {
    static const long long value = [] {
        const char* text = std::getenv("CASEMENT_TRACE_T0");
        return text ? std::atoll(text) : 0LL;
    }();
    return value;
}

std::string read_small(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The children of a process's main thread: the engine launches its processes
// from the main thread, and the sandbox's launcher from there down.
std::vector<int> children_of(int pid) {
    std::istringstream in(read_small("/proc/" + std::to_string(pid) + "/task/" +
                                     std::to_string(pid) + "/children"));
    std::vector<int> found;
    for (int child; in >> child;) found.push_back(child);
    return found;
}

void watch_children() {
    // Truncated to the kernel's 15 characters, as /proc gives them.
    const std::map<std::string, const char*> stages{{"WebKitNetworkPr", "network-process"},
                                                    {"bwrap", "sandbox"},
                                                    {"xdg-dbus-proxy", "sandbox-bus-proxy"},
                                                    {"WebKitWebProces", "web-process"}};
    std::set<std::string> seen;
    const int self = getpid();
    const timespec step{0, 1000000};
    // The web process comes last; without a session bus there is no proxy to wait for.
    for (int round = 0; round < 20000 && !seen.contains("WebKitWebProces"); ++round) {
        std::vector<int> todo = children_of(self);
        while (!todo.empty()) {
            const int pid = todo.back();
            todo.pop_back();
            std::string name = read_small("/proc/" + std::to_string(pid) + "/comm");
            if (!name.empty() && name.back() == '\n') name.pop_back();
            if (auto stage = stages.find(name); stage != stages.end() && seen.insert(name).second)
                trace_stage(stage->second);
            for (int child : children_of(pid)) todo.push_back(child);
        }
        nanosleep(&step, nullptr);
    }
}

}  // namespace

bool startup_trace_enabled() { return launch_ns() > 0; }

void trace_stage(const char* stage) {
    if (!startup_trace_enabled()) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec - launch_ns();
    // Milliseconds with two decimals, in integers: the locale's separator
    // must not reach the tools that read these lines.
    const long long hundredths = ns / 10000;
    std::fprintf(stderr, "casement-trace: %s %lld.%02lld\n", stage, hundredths / 100, hundredths % 100);
}

void trace_child_processes() {
    if (!startup_trace_enabled()) return;
    static std::once_flag once;
    std::call_once(once, [] { std::thread(watch_children).detach(); });
}

}  // namespace util
