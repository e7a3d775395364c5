// Load and save of the window-state file with growing numbers of labels.
//   state_file_bench [label counts...]      (default: 10 1000 100000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "window_state/state_file.h"

namespace {

// Gives the mean time of one call in seconds. The clock is read only before and after the whole
// loop, so its own cost is spread over the repeats; repeats must be above zero.
double seconds_of(auto&& work, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
    if (counts.empty()) counts = {10, 1000, 100000};
    const std::string dir = std::filesystem::temp_directory_path() / "dorrant-state-bench";
    std::printf("%10s %12s %12s %14s %14s\n", "labels", "load ms", "save ms", "load ns/label",
                "save ns/label");
    for (long count : counts) {
        window_state::WindowStateCache states;
        // The labels are distinct, so the map ends up with exactly count entries, the number the
        // load check relies on.
        for (long i = 0; i < count; ++i)
            states["window-" + std::to_string(i)] =
                window_state::WindowState{1280, 820, int32_t(i), -int32_t(i), 1, 2, i % 2 == 0, true, false, false};
        // Large files get fewer rounds to keep the run short: 10 labels run 2000 times, 1000 run
        // 50 times and 100000 run 3 times.
        const int repeats = count >= 100000 ? 3 : count >= 1000 ? 50 : 2000;
        // Has to run before the load measurement, which reads the file left here. The time
        // includes building the text, not just writing it.
        double save = seconds_of([&] {
            if (!window_state::write_state_file(dir, ".window-state.json",
                                                window_state::serialize_states(states)))
                std::abort();
        }, repeats);
        double load = seconds_of([&] {
            auto text = window_state::read_state_file(dir + "/.window-state.json");
            auto parsed = window_state::parse_states(*text);
            if (!parsed || parsed->size() != states.size()) std::abort();
        }, repeats);
        // For 1000 labels, 0.002 s prints as 2.000 ms and 2000.0 ns per label.
        std::printf("%10ld %12.3f %12.3f %14.1f %14.1f\n", count, load * 1e3, save * 1e3,
                    load * 1e9 / count, save * 1e9 / count);
    }
    std::filesystem::remove_all(dir);
}
