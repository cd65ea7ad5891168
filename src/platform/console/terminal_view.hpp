#pragma once
// One terminal that the door's screen is shown on: the sysop's local
// terminal, or an attached viewer through an encoding of its own.
//
// Contract:
// - The view writes to its output descriptor without ever blocking: what
//   the terminal does not take at once stays pending and goes out as the
//   terminal takes it. While wantsToWrite(), the owner's wait watches
//   descriptor() for POLLOUT and calls flush() when it is writable.
// - Each view has its own size (viewport()) and its own record of what its
//   terminal shows once the pending output is out; present(screen) queues
//   only the changes from that record to `screen`, as the encoder gives
//   them (renderChanges by default). resize() and forgetShown() make the
//   next update a whole redraw.
// - Pending output is a queue of whole updates. An update once begun is
//   always finished, so a terminal (or a framed protocol) never gets part
//   of one followed by another.
// - Stale rule: a terminal that has taken no byte for staleAfter (1 s)
//   while output was pending, or whose pending output would grow past
//   pendingLimit (about one screen), gets no further changes: the updates
//   not yet begun are dropped, and once the one begun is out the terminal
//   gets one whole redraw of the latest screen. Memory per view is bounded
//   by that one update plus pendingLimit (and what send() queued).
// - send(bytes) queues bytes outside the screen (keypad modes, a closing
//   sequence); they are never dropped and go out in order, so they count
//   against no limit: keep them few and small.
// - A write that fails for any reason but EAGAIN or EINTR (terminal or
//   socket gone) makes the view broken(): it drops its output and writes
//   nothing more.
// - finish(limit, idle) waits in poll() for the pending output to go, at
//   most `limit`, and gives up once the terminal has taken nothing for
//   `idle` (staleAfter unless given).
//
// The descriptor should be one the door opened non-blocking for itself
// (openOwnOutput). Where none could be opened, a view made with
// mayBlock = true writes to a blocking descriptor only after poll() has
// reported room, in small pieces.

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>

#include "src/platform/console/render.hpp"
#include "src/platform/console/screen_model.hpp"
#include "src/platform/owned_descriptor.hpp"

namespace tarquell {

class TerminalView {
public:
    using Clock = std::chrono::steady_clock;
    using Encoder = std::function<std::string(const ScreenModel* previous, const ScreenModel& next, Viewport)>;

    struct Options {
        Encoder encoder = renderChanges;
        std::size_t pendingLimit = 32 * 1024;
        std::chrono::milliseconds staleAfter{1000};
        Clock::time_point (*now)() = &Clock::now;
        bool mayBlock = false;  // the descriptor is blocking: write only after poll reports room
    };

    TerminalView(OwnedDescriptor output, Viewport viewport, Options options);
    TerminalView(OwnedDescriptor output, Viewport viewport) : TerminalView(std::move(output), viewport, Options{}) {}

    int descriptor() const { return output_.get(); }
    Viewport viewport() const { return viewport_; }

    void present(const ScreenModel& screen);
    void send(std::string bytes);
    // Writes pending output as far as the terminal takes it now.
    void flush();
    bool wantsToWrite() const { return !broken_ && (!pending_.empty() || redrawOwed_); }
    // Output has waited staleAfter without the terminal taking a byte.
    bool stale() const;
    bool broken() const { return broken_; }
    bool mayBlock() const { return options_.mayBlock; }
    // Bytes held for the terminal (the bound of the stale rule).
    std::size_t pendingBytes() const { return pendingSize(); }
    // True when nothing is left pending.
    bool finish(std::chrono::milliseconds limit, std::optional<std::chrono::milliseconds> idle = std::nullopt);

    void resize(Viewport viewport);
    void forgetShown();
    // Drops all pending output (the terminal is handed to another program
    // or gone); what it shows becomes unknown.
    void discardPending();

private:
    struct Update {
        std::string bytes;
        bool droppable;  // a screen change, replaced by a redraw when stale
    };
    void enqueue(std::string bytes, bool droppable);
    void dropUpdatesNotBegun();
    // Drops the updates not begun; once the one begun is out, `screen` is
    // drawn whole.
    void oweRedrawOf(const ScreenModel& screen);
    std::size_t pendingSize() const;
    bool writeSome();

    OwnedDescriptor output_;
    Viewport viewport_;
    Options options_;
    // What the terminal shows once the queue is out (none: unknown); while a
    // redraw is owed, when that is unknown, the screen the redraw is to draw.
    // One screen, not two: a view's memory is mostly this.
    std::optional<ScreenModel> record_;
    std::list<Update> pending_;  // not a deque, which takes 0.5 KB before the first update
    std::size_t frontWritten_ = 0;       // bytes of pending_.front() already written
    bool redrawOwed_ = false;
    bool broken_ = false;
    Clock::time_point lastProgress_{};   // the last byte taken, or when output began to wait
};

// A non-blocking write descriptor of the door's own on the terminal open as
// `fd`: the terminal reopened through /proc/self/fd, or /dev/tty when that is
// the same terminal. O_NONBLOCK is never set on `fd` itself, whose file
// description the BBS's shell shares. Invalid when neither can be opened.
OwnedDescriptor openOwnOutput(int fd);

}  // namespace tarquell
