/*
 * Keeps one record per window label in step with the live windows, and turns the records into the
 * text of the state file. Loading fills the map, then tracking a window restores it from its
 * record and subscribes a listener whose reactions update that record. A capture asks the windows
 * again and serializes the map, and the writer puts the text on disk, so that capture and write
 * can run on different threads. The map is reached under the store lock, which is not recursive: a
 * method that takes it must not be called with it held.
 */
#include "window_state/window_state_store.h"

#include "window_state/capture_plan.h"
#include "window_state/state_file.h"

#include <algorithm>

namespace window_state {
namespace {

// True when the two share at least one bit, so a mask of several aspects asks for any of them:
// flags 4 against SIZE | POSITION | MAXIMIZED (7) gives true.
bool has(uint32_t flags, uint32_t aspect) { return (flags & aspect) != 0; }

// A corner (px, py) lies on a monitor when mx <= px < mx + mw and my <= py < my + mh.
bool on_monitor(const shell::MonitorArea& m, int32_t px, int32_t py) {
    // Summed in 64 bits, since a monitor far to the right could push x + width past the 32-bit
    // range. The far edges are exclusive: on a monitor 1920 wide at x = 0, 1919 is on it and 1920
    // is not.
    const int64_t right = int64_t(m.x) + m.width, bottom = int64_t(m.y) + m.height;
    return m.x <= px && px < right && m.y <= py && py < bottom;
}

// Signed 32-bit addition that wraps around, as the saved corners are computed.
int32_t wrapping_add(int32_t a, uint32_t b) {
    // Added as unsigned because signed overflow is undefined. Negative positions still come out
    // right: -100 + 800 gives 700, while 2147483647 + 1 gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + b);
}

// X11 and Wayland take sizes of 1 to 32767 pixels; a file may say anything.
shell::InnerSize restorable_size(const WindowState& saved) {
    // A saved width of 0 becomes 1, and 40000 becomes 32767.
    constexpr uint32_t kLargest = 32767;
    return {std::clamp<uint32_t>(saved.width, 1, kLargest),
            std::clamp<uint32_t>(saved.height, 1, kLargest)};
}

// The window's state as the window system shows it; a failing query counts as no.
WindowNow window_now(shell::WindowOps& ops, const std::string& label) {
    auto yes = [](const util::Result<bool>& answer) { return answer.ok() && *answer; };
    return WindowNow{yes(ops.is_maximized(label)), yes(ops.is_minimized(label)),
                     yes(ops.is_fullscreen(label)), yes(ops.is_page_fullscreen(label))};
}

}  // namespace

// Holds the store by reference, so the store must be alive whenever an event arrives. Events
// update an existing record and never create one; a label without a record is passed over.
class WindowStateStore::Reactions : public shell::WindowEventListener {
public:
    Reactions(WindowStateStore& store, std::string label, uint32_t flags)
        : store_(store), label_(std::move(label)), flags_(flags) {}

    void on_resized(shell::InnerSize size) override {
        // Tested before the lock is taken: a restore holds that lock on this same thread, so an
        // event delivered in the middle of one would otherwise deadlock.
        if (!has(flags_, StateFlags::SIZE) || restoring()) return;
        if (!records_resize(window_now(store_.ops_, label_))) return;
        bool changed = false;
        {
            std::lock_guard lock(store_.store_lock_);
            if (auto found = store_.states_.find(label_); found != store_.states_.end()) {
                // Compared before the overwrite, so that a repeated report of the same size does
                // not ask for another save.
                changed = found->second.width != size.width || found->second.height != size.height;
                found->second.width = size.width;
                found->second.height = size.height;
            }
        }
        // Called with the lock released, so that the owner's callback may itself use methods that
        // take it.
        if (changed) store_.changed();
    }

    void on_moved(shell::OuterPosition position) override {
        if (!has(flags_, StateFlags::POSITION) || restoring() || !store_.ops_.positions_known())
            return;
        if (!records_move(window_now(store_.ops_, label_))) return;
        bool changed = false;
        {
            std::lock_guard lock(store_.store_lock_);
            if (auto found = store_.states_.find(label_); found != store_.states_.end()) {
                WindowState& r = found->second;
                // The previous position counts too, as it is saved with the record. With prev 50
                // and x 100, a second report of 100 is a change, because prev becomes 100; a third
                // one is not.
                changed = r.prev_x != r.x || r.prev_y != r.y || r.x != position.x || r.y != position.y;
                // Must come before x and y are overwritten: this pair keeps the position before
                // the latest recorded move, and restore_state() places a maximised window there.
                r.prev_x = r.x;
                r.prev_y = r.y;
                r.x = position.x;
                r.y = position.y;
            }
        }
        if (changed) store_.changed();
    }

    // Captured when the save runs: the window's own answers then count. The
    // fullscreen aspect is taken at once, so that a page's fullscreen that
    // follows the user's leaving of fullscreen keeps what the user chose.
    void on_state_changed() override {
        if (has(flags_, StateFlags::FULLSCREEN)) {
            // The windows are asked before the lock is taken. A plan without a fullscreen value
            // leaves the recorded one as it is.
            const CapturePlan plan = capture_plan(window_now(store_.ops_, label_));
            std::lock_guard lock(store_.store_lock_);
            if (auto found = store_.states_.find(label_); found != store_.states_.end() && plan.fullscreen)
                found->second.fullscreen = *plan.fullscreen;
        }
        // Reported without a comparison, whatever the flags: the other aspects are not looked at
        // here, so the capture has to find out what differs.
        store_.changed();
    }

    void on_close_requested() override {
        std::lock_guard lock(store_.store_lock_);
        // Takes the final values while the window can still answer. Once it is gone, capture_all()
        // skips it and serializes the record as left here. No save is requested at this point.
        if (auto found = store_.states_.find(label_); found != store_.states_.end())
            (void)store_.capture_window_state(label_, found->second, flags_);
    }

private:
    // A restore of any window is running.
    bool restoring() const { return store_.restoring_; }

    WindowStateStore& store_;
    std::string label_;
    uint32_t flags_;
};

WindowStateStore::WindowStateStore(shell::WindowOps& ops, StoreSettings settings,
                                   std::optional<std::string> directory)
    : ops_(ops),
      settings_(std::move(settings)),
      directory_(std::move(directory)),
      writer_([this](const std::string& contents) -> util::Result<void> {
          // May run on the writer's thread. It reads just the two const members, so it needs no
          // store lock.
          if (!directory_) return util::Error{"no home directory for the window-state file"};
          return write_state_file(*directory_, settings_.file_name, contents);
      }) {}

void WindowStateStore::changed() {
    if (changed_) changed_();
}

void WindowStateStore::load_window_states() {
    WindowStateCache loaded;
    if (directory_) {
        auto text = read_state_file(*directory_ + "/" + settings_.file_name);
        if (text) {
            auto parsed = parse_states(*text);
            if (parsed) loaded = std::move(parsed).value();
            // Set even when the text does not parse: the writer compares raw contents, so it needs
            // the text as read, not the records.
            writer_.set_on_disk(*text);
        }
    }
    std::lock_guard lock(store_lock_);
    // Replaces the whole map in one step, with an empty one if reading or parsing failed.
    states_ = std::move(loaded);
}

void WindowStateStore::track_window(const std::string& label) {
    (void)restore_state(label, settings_.flags);
    {
        std::lock_guard lock(store_lock_);
        // Does nothing if the restore left a record. If it failed before storing one, this default
        // gives the reactions something to update.
        states_.try_emplace(label, WindowState{});
    }
    // Subscribed last, so that the record exists before the first event comes in.
    ops_.subscribe(label, std::make_shared<Reactions>(*this, label, settings_.flags));
}

// Applies the saved record to the window or, without one, records the window as it is. The first
// failing step ends the restore, and the steps before it stay applied.
util::Result<void> WindowStateStore::restore_state(const std::string& label, uint32_t flags) {
    struct Restoring {
        bool& flag;
        explicit Restoring(bool& f) : flag(f) { flag = true; }
        ~Restoring() { flag = false; }
    } restoring(restoring_);
    std::lock_guard lock(store_lock_);

    auto found = states_.find(label);
    // A record equal to the defaults, such as track_window() adds, counts as no record.
    if (found != states_.end() && !(found->second == WindowState{})) {
        const WindowState saved = found->second;
        if (has(flags, StateFlags::DECORATIONS))
            if (auto r = ops_.set_decorations(label, saved.decorated); !r) return r;
        std::vector<shell::MonitorArea> monitors;
        // The list serves the corner test and the check for a record that holds only the screen.
        // With the SIZE bit alone and a window not saved as fullscreen, the monitors are not asked
        // for.
        if (has(flags, StateFlags::POSITION) || (has(flags, StateFlags::SIZE) && saved.fullscreen)) {
            auto listed = ops_.monitors();
            if (!listed) return listed.error();
            monitors = std::move(listed).value();
        }
        // The window stays as the shell made it, and that becomes the
        // record's normal geometry: leaving fullscreen gives a window.
        if (holds_only_the_screen(saved, monitors)) {
            auto size = ops_.inner_size(label);
            if (!size) return size.error();
            auto position = ops_.outer_position(label);
            if (!position) return position.error();
            // Touched after both queries have succeeded, so a failure leaves the old geometry
            // whole. The steps below go on reading the copy in saved.
            WindowState& record = found->second;
            record.width = size->width;
            record.height = size->height;
            record.x = record.prev_x = position->x;
            record.y = record.prev_y = position->y;
        } else {
            if (has(flags, StateFlags::POSITION)) {
                // A maximised window is placed at its restore rectangle, which
                // must be on a monitor like any other position.
                const shell::OuterPosition target =
                    saved.maximized ? shell::OuterPosition{saved.prev_x, saved.prev_y}
                                    : shell::OuterPosition{saved.x, saved.y};
                // One corner on any monitor is enough. On a 1920 x 1080 monitor at 0,0, an 800 x
                // 600 window saved at -100,50 has its right corners at x = 700 and is placed;
                // saved at 2000,50 it has none there and is not moved.
                const int32_t corners[4][2] = {
                    {target.x, target.y},
                    {wrapping_add(target.x, saved.width), target.y},
                    {target.x, wrapping_add(target.y, saved.height)},
                    {wrapping_add(target.x, saved.width), wrapping_add(target.y, saved.height)}};
                bool visible_somewhere = false;
                for (const auto& monitor : monitors)
                    for (const auto& corner : corners)
                        visible_somewhere |= on_monitor(monitor, corner[0], corner[1]);
                if (visible_somewhere)
                    if (auto r = ops_.set_outer_position(label, target); !r) return r;
            }
            if (has(flags, StateFlags::SIZE))
                if (auto r = ops_.set_inner_size(label, restorable_size(saved)); !r) return r;
        }
        // Follows position and size, so that the window has its normal geometry before it is
        // maximised. A record that is not maximised does not undo a maximised window.
        if (has(flags, StateFlags::MAXIMIZED) && saved.maximized)
            if (auto r = ops_.maximize(label); !r) return r;
        if (has(flags, StateFlags::FULLSCREEN))
            if (auto r = ops_.set_fullscreen(label, saved.fullscreen); !r) return r;
        // Shown after the geometry and state have been requested. A record saved as hidden leaves
        // the window's visibility alone.
        if (has(flags, StateFlags::VISIBLE) && saved.visible) {
            if (auto r = ops_.show(label); !r) return r;
            if (auto r = ops_.focus(label); !r) return r;
        }
        return util::success();
    }

    // No saved record: take the window's own state as the record.
    WindowState record;
    if (has(flags, StateFlags::SIZE)) {
        auto size = ops_.inner_size(label);
        if (!size) return size.error();
        record.width = size->width;
        record.height = size->height;
    }
    if (has(flags, StateFlags::POSITION)) {
        auto position = ops_.outer_position(label);
        if (!position) return position.error();
        record.x = position->x;
        record.y = position->y;
    }
    // Pairs each aspect with the query that reads it and the field that takes the answer, both as
    // member pointers, so that one loop serves all four.
    struct Query {
        uint32_t aspect;
        util::Result<bool> (shell::WindowOps::*read)(const std::string&);
        bool WindowState::*field;
    } queries[] = {{StateFlags::MAXIMIZED, &shell::WindowOps::is_maximized, &WindowState::maximized},
                   {StateFlags::VISIBLE, &shell::WindowOps::is_visible, &WindowState::visible},
                   {StateFlags::DECORATIONS, &shell::WindowOps::is_decorated, &WindowState::decorated},
                   {StateFlags::FULLSCREEN, &shell::WindowOps::is_fullscreen, &WindowState::fullscreen}};
    for (const auto& query : queries) {
        if (!has(flags, query.aspect)) continue;
        auto value = (ops_.*query.read)(label);
        if (!value) return value.error();
        record.*query.field = *value;
    }
    states_[label] = record;
    // The record was filled before this, so a window that was hidden until now is recorded as not
    // visible even though it is shown here.
    if (has(flags, StateFlags::VISIBLE)) {
        if (auto r = ops_.show(label); !r) return r;
        if (auto r = ops_.focus(label); !r) return r;
    }
    return util::success();
}

// Takes no lock itself: both callers pass a reference into the map and hold the store lock. Fields
// are written as their answers arrive, so a failure can leave the record partly updated.
util::Result<void> WindowStateStore::capture_window_state(const std::string& label,
                                                          WindowState& record, uint32_t flags) {
    bool maximized = false, minimized = false;
    // Size and position need this answer as well, since the plan decides from it whether the
    // geometry may be recorded.
    if (has(flags, StateFlags::SIZE | StateFlags::POSITION | StateFlags::MAXIMIZED)) {
        auto value = ops_.is_maximized(label);
        if (!value) return value.error();
        maximized = *value;
    }
    if (has(flags, StateFlags::SIZE | StateFlags::POSITION)) {
        auto value = ops_.is_minimized(label);
        if (!value) return value.error();
        minimized = *value;
    }
    if (has(flags, StateFlags::MAXIMIZED)) record.maximized = maximized;
    bool fullscreen = false, page_fullscreen = false;
    if (has(flags, StateFlags::FULLSCREEN | StateFlags::SIZE | StateFlags::POSITION)) {
        auto value = ops_.is_fullscreen(label);
        if (!value) return value.error();
        fullscreen = *value;
        auto page = ops_.is_page_fullscreen(label);
        if (!page) return page.error();
        page_fullscreen = *page;
    }
    const CapturePlan plan = capture_plan({maximized, minimized, fullscreen, page_fullscreen});
    if (has(flags, StateFlags::FULLSCREEN) && plan.fullscreen) record.fullscreen = *plan.fullscreen;
    if (has(flags, StateFlags::DECORATIONS)) {
        auto value = ops_.is_decorated(label);
        if (!value) return value.error();
        record.decorated = *value;
    }
    if (has(flags, StateFlags::VISIBLE)) {
        auto value = ops_.is_visible(label);
        if (!value) return value.error();
        record.visible = *value;
    }
    const bool normal = plan.size_and_position;
    if (has(flags, StateFlags::SIZE) && normal) {
        auto size = ops_.inner_size(label);
        if (!size) return size.error();
        // A size with a zero side, such as 0 x 600, keeps the saved one.
        if (size->width != 0 && size->height != 0) {
            record.width = size->width;
            record.height = size->height;
        }
    }
    // Where the window system keeps positions to itself (Wayland), the saved
    // one stays, so that the next session that knows positions (X11) opens
    // the window where the user left it.
    if (has(flags, StateFlags::POSITION) && normal && ops_.positions_known()) {
        auto position = ops_.outer_position(label);
        if (!position) return position.error();
        record.x = position->x;
        record.y = position->y;
    }
    return util::success();
}

util::Result<std::string> WindowStateStore::capture_all(uint32_t flags) {
    if (!directory_) return util::Error{"no home directory for the window-state file"};
    std::lock_guard lock(store_lock_);
    for (auto& [label, record] : states_) {
        // A window that has gone keeps its record, which is still serialized below.
        if (!ops_.has_window(label)) continue;
        // One failing window fails the whole capture, so no contents are handed out for writing.
        if (auto captured = capture_window_state(label, record, flags); !captured)
            return captured.error();
    }
    return serialize_states(states_);
}

util::Result<void> WindowStateStore::write(const std::string& contents) {
    if (!directory_) return util::Error{"no home directory for the window-state file"};
    // Runs without the store lock, so a slow disk does not hold up the reactions.
    return writer_.write_now(contents);
}

void WindowStateStore::write_later(std::string contents) {
    // Without a directory the contents are dropped silently, whereas write() returns an error.
    if (directory_) writer_.submit(std::move(contents));
}

util::Result<void> WindowStateStore::save_window_state(uint32_t flags) {
    // Asks the windows on the caller's thread. The lock is free again before the write, so later
    // events go into the next save.
    auto contents = capture_all(flags);
    if (!contents) return contents.error();
    return write(*contents);
}

WindowStateCache WindowStateStore::snapshot() const {
    std::lock_guard lock(store_lock_);
    // The copy is made before the lock is released, so the caller can read it freely.
    return states_;
}

}  // namespace window_state
