#pragma once
// Swaps a name back and forth, on its own thread, between a regular file and
// a symbolic link to a file elsewhere, so that a test can race an open
// against the swap the way a hostile user on the same machine would.
//
// Each swap is one rename over the name, so the name always exists; the
// regular file is one file written once and given the name again each time.
// The thread stops after maxSwaps swaps or when the object dies, whichever
// comes first, and leaves the regular file under the name.

#include <atomic>
#include <string>
#include <thread>

namespace orvalin::testing {

class LinkSwapper {
public:
    // name: the path swapped; linkTarget: where the link points; contents:
    // what the regular file holds.
    LinkSwapper(std::string name, std::string linkTarget, std::string contents, long maxSwaps = 2'000'000);
    ~LinkSwapper();
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;

    // How many swaps were made so far.
    long swaps() const { return swaps_.load(); }

private:
    void run(long maxSwaps);

    std::string name_;
    std::string linkTarget_;
    std::string contents_;
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::thread thread_;
};

}  // namespace orvalin::testing
