#pragma once
// The descriptors that were open when the door started: only these can be
// the caller's connection that a BBS hands over ("COM5:", "FD3:"). Taken
// first thing in main, before the door opens any of its own (the signal
// pipe, the console, files).

#include <set>
#include <utility>

namespace tarquell {

class InheritedDescriptors {
public:
    InheritedDescriptors() = default;
    explicit InheritedDescriptors(std::set<int> open) : open_(std::move(open)) {}

    // The descriptors open in this process now.
    static InheritedDescriptors atEntry();

    bool contains(int fd) const { return open_.count(fd) != 0; }

private:
    std::set<int> open_;
};

}  // namespace tarquell
