/*
 * Keeps one terminal in step with a ScreenModel through a queue of encoded updates. present()
 * encodes the difference between record_ and the new screen, enqueue() appends it, and flush()
 * calls writeSome() until the queue is empty or the terminal takes no more. Each difference builds
 * on the one queued before it, so updates cannot be dropped singly: oweRedrawOf() drops those not
 * begun and has flush() draw the whole screen instead. frontWritten_ belongs to the front update
 * and must return to 0 whenever the front changes.
 */
#include "src/platform/console/terminal_view.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace tarquell {

namespace {

// After poll() reports room, a blocking terminal takes this much at once.
constexpr std::size_t blockingPiece = 256;

// The zero timeout makes this a pure query. A poll() that fails or is interrupted counts as no
// room.
bool roomToWrite(int fd) {
    pollfd writable{fd, POLLOUT, 0};
    return ::poll(&writable, 1, 0) > 0 && (writable.revents & POLLOUT);
}

bool sameTerminal(int a, int b) {
    struct stat first {}, second {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
           first.st_rdev == second.st_rdev;
}

}  // namespace

TerminalView::TerminalView(OwnedDescriptor output, Viewport viewport, Options options)
    : output_(std::move(output)), viewport_(viewport), options_(std::move(options)) {
    // A view without a descriptor starts out broken, so present(), send() and flush() do nothing
    // and finish() returns at once.
    if (!output_.valid()) broken_ = true;
}

void TerminalView::present(const ScreenModel& screen) {
    if (broken_) return;
    if (redrawOwed_) record_ = screen;  // the redraw, once due, draws the latest screen
    flush();
    if (redrawOwed_) return;
    // Tested after flush(), so that bytes the terminal took just now count as progress.
    if (!pending_.empty() && stale()) {
        oweRedrawOf(screen);
        return;
    }
    std::string bytes = options_.encoder(record_ ? &*record_ : nullptr, screen, viewport_);
    if (bytes.empty()) return;
    // Only a queue with something in it is held to the limit: with 30000 bytes pending and a limit
    // of 32768, a change of 4000 makes a redraw owed, but an update of any size may enter an empty
    // queue. Otherwise a redraw larger than the limit could never go out.
    if (!pending_.empty() && pendingSize() + bytes.size() > options_.pendingLimit) {
        oweRedrawOf(screen);
        return;
    }
    record_ = screen;
    enqueue(std::move(bytes), true);
    flush();
}

void TerminalView::send(std::string bytes) {
    if (broken_ || bytes.empty()) return;
    enqueue(std::move(bytes), false);
    flush();
}

void TerminalView::enqueue(std::string bytes, bool droppable) {
    // The stale clock starts when output begins to wait; without this, time spent idle with
    // nothing to write would count against the terminal.
    if (pending_.empty()) {
        lastProgress_ = options_.now();
        frontWritten_ = 0;
    }
    pending_.push_back(Update{std::move(bytes), droppable});
}

// Keeps the front update if part of it is out, and whatever send() queued, in their old order. The
// caller must then reset record_ or owe a redraw, since record_ still counts the dropped changes
// as shown.
void TerminalView::dropUpdatesNotBegun() {
    const bool frontBegun = frontWritten_ > 0;
    std::list<Update> kept;
    for (std::size_t i = 0; Update& update : pending_) {
        if ((i++ == 0 && frontBegun) || !update.droppable) kept.push_back(std::move(update));
    }
    if (!frontBegun) frontWritten_ = 0;
    pending_ = std::move(kept);
}

void TerminalView::oweRedrawOf(const ScreenModel& screen) {
    dropUpdatesNotBegun();
    record_ = screen;
    redrawOwed_ = true;
}

std::size_t TerminalView::pendingSize() const {
    std::size_t size = 0;
    for (const Update& update : pending_) size += update.bytes.size();
    // Cannot wrap below zero, because frontWritten_ is 0 when the queue is empty and never exceeds
    // the front's size.
    return size - frontWritten_;
}

bool TerminalView::stale() const {
    return !pending_.empty() && options_.now() - lastProgress_ >= options_.staleAfter;
}

void TerminalView::flush() {
    while (!broken_) {
        // The redraw owed goes right after the update that was begun, ahead
        // of any bytes sent after it.
        if (redrawOwed_ && (pending_.empty() || frontWritten_ == 0) && record_) {
            redrawOwed_ = false;  // the screen redrawn becomes the record
            std::string redraw = options_.encoder(nullptr, *record_, viewport_);
            // With bytes from send() already waiting, the old time stands: a redraw put ahead of
            // them is no progress by the terminal.
            if (pending_.empty()) lastProgress_ = options_.now();
            pending_.push_front(Update{std::move(redraw), true});
            frontWritten_ = 0;
        }
        if (pending_.empty() || !writeSome()) return;
    }
}

// One write of the front update; false when the terminal takes no more now.
bool TerminalView::writeSome() {
    const std::string& bytes = pending_.front().bytes;
    std::size_t length = bytes.size() - frontWritten_;
    if (options_.mayBlock) {
        if (!roomToWrite(output_.get())) return false;
        length = std::min(length, blockingPiece);
    }
    const ssize_t n = ::write(output_.get(), bytes.data() + frontWritten_, length);
    if (n < 0) {
        // Nothing was written, so true makes flush() try again at once; in mayBlock mode that asks
        // poll() anew.
        if (errno == EINTR) return true;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
        broken_ = true;
        discardPending();
        return false;
    }
    if (n > 0) lastProgress_ = options_.now();
    frontWritten_ += static_cast<std::size_t>(n);
    if (frontWritten_ == bytes.size()) {
        // `bytes` refers into the front update and is dangling after this line.
        pending_.pop_front();
        frontWritten_ = 0;
    }
    return n > 0;
}

// Alternates flush() with a wait for room. True means that nothing is left pending, which also
// holds after a failed write inside flush() emptied the queue; broken() tells the two apart.
bool TerminalView::finish(std::chrono::milliseconds limit, std::optional<std::chrono::milliseconds> idle) {
    const Clock::time_point deadline = options_.now() + limit;
    const std::chrono::milliseconds idleLimit = idle.value_or(options_.staleAfter);
    for (;;) {
        flush();
        if (!wantsToWrite()) return true;
        // Worked out anew each round, as flush() moves lastProgress_. With a limit of 5000 ms, an
        // idle limit of 1000 ms and the last byte taken at 3200 ms, the wait ends at 4200 ms.
        const Clock::time_point givingUp = std::min(deadline, lastProgress_ + idleLimit);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(givingUp - options_.now());
        if (left.count() <= 0) return false;
        pollfd writable{output_.get(), POLLOUT, 0};
        // The cast above rounds down, so 2.7 ms left reads as 2; one more keeps poll() from waking
        // just before the time is up.
        if (::poll(&writable, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) return false;
        if (writable.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            broken_ = true;
            discardPending();
            return false;
        }
    }
}

void TerminalView::resize(Viewport viewport) {
    viewport_ = viewport;
    forgetShown();
}

void TerminalView::forgetShown() {
    // Changes queued against the old record are worthless now.
    if (!pending_.empty()) {
        dropUpdatesNotBegun();
        redrawOwed_ = false;  // the next present() draws the whole screen itself
    }
    // A redraw still owed here has an empty queue and needs record_ as the screen to draw. flush()
    // encodes it with the viewport of that moment, so a resize is already respected.
    if (!redrawOwed_) record_.reset();
}

void TerminalView::discardPending() {
    pending_.clear();
    frontWritten_ = 0;
    redrawOwed_ = false;
    record_.reset();
}

OwnedDescriptor openOwnOutput(int fd) {
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Opening the /proc path gives a new open file description, where dup() would share the flags
    // of `fd`. O_NOCTTY keeps the open from making the terminal the controlling one.
    OwnedDescriptor own(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), flags));
    if (own.valid()) return own;
    // The terminal's own permissions may refuse a reopen (a door run as
    // another user on the sysop's terminal); /dev/tty never does.
    own = OwnedDescriptor(::open("/dev/tty", flags));
    if (own.valid() && sameTerminal(own.get(), fd)) return own;
    return OwnedDescriptor{};
}

}  // namespace tarquell
