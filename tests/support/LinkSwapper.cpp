#include "tests/support/LinkSwapper.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace orvalin::testing {

namespace {

bool writeWhole(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return ok;
}

}  // namespace

LinkSwapper::LinkSwapper(std::string name, std::string linkTarget, std::string contents, long maxSwaps)
    : name_(std::move(name)), linkTarget_(std::move(linkTarget)), contents_(std::move(contents)) {
    writeWhole(name_, contents_);
    thread_ = std::thread([this, maxSwaps] { run(maxSwaps); });
}

LinkSwapper::~LinkSwapper() {
    stop_ = true;
    thread_.join();
}

void LinkSwapper::run(long maxSwaps) {
    // Both kinds are made ready the same quick way (a new name for a file
    // written once, a new link), so that the name is a file about as often
    // as it is a link.
    const std::string link = name_ + ".swap-link";
    const std::string file = name_ + ".swap-file";
    const std::string pristine = name_ + ".swap-pristine";
    writeWhole(pristine, contents_);
    for (long i = 0; i < maxSwaps && !stop_; ++i) {
        ::unlink(link.c_str());
        if (::symlink(linkTarget_.c_str(), link.c_str()) == 0)
            ::rename(link.c_str(), name_.c_str());
        ::unlink(file.c_str());
        if (::link(pristine.c_str(), file.c_str()) == 0)
            ::rename(file.c_str(), name_.c_str());
        swaps_.fetch_add(1);
    }
    ::unlink(link.c_str());
    ::unlink(file.c_str());
    ::unlink(pristine.c_str());
}

}  // namespace orvalin::testing
