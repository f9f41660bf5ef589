// The library closes the platform sessions still open when the process exits. A child process
// opens and closes sessions and exits; the fake reports each session handle it opens and closes
// through a pipe, up to the child's very end.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "unit_support.h"

namespace {

using unit::LibraryTest;

void WriteLine(int fd, const std::string& line) {
    [[maybe_unused]] ssize_t written = write(fd, line.data(), line.size());
}

[[noreturn]] void RunChild(int fd) {
    fake::LogSessionHandlesTo(fd);
    const int first = HttpInit();
    const int second = HttpInit();
    const int third = HttpInit();
    HttpClose(second);
    HttpSetUserAgent(third, L"reopened");  // closes its first platform session
    WriteLine(fd, "handles " + std::to_string(first) + " " + std::to_string(second) + " " +
                      std::to_string(third) + "\n");
    WriteLine(fd, "exit\n");
    std::exit(0);
}

class UnloadTest : public LibraryTest {};

TEST_F(UnloadTest, ProcessExitClosesEachOpenPlatformSessionOnce) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        RunChild(fds[1]);
    }
    close(fds[1]);
    std::string log;
    char chunk[256];
    ssize_t got = 0;
    while ((got = read(fds[0], chunk, sizeof(chunk))) > 0) log.append(chunk, got);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;

    std::map<std::string, int> opened;  // handle -> times closed
    int closedAtExit = 0;
    bool exiting = false;
    std::istringstream lines(log);
    std::string word;
    while (lines >> word) {
        if (word == "exit") {
            exiting = true;
        } else if (word == "handles") {
            int first = 0, second = 0, third = 0;
            lines >> first >> second >> third;
            EXPECT_EQ(first, 1);
            EXPECT_EQ(second, 2);
            EXPECT_EQ(third, 3);
        } else {
            std::string handle;
            lines >> handle;
            if (word == "open") {
                EXPECT_EQ(opened.count(handle), 0u);
                opened[handle] = 0;
            } else {
                ASSERT_EQ(word, "close");
                ASSERT_EQ(opened.count(handle), 1u) << "closed a handle never opened: " << log;
                ++opened[handle];
                if (exiting) ++closedAtExit;
            }
        }
    }
    EXPECT_TRUE(exiting) << log;
    EXPECT_EQ(opened.size(), 4u) << log;  // three from HttpInit, one from HttpSetUserAgent
    for (const auto& [handle, closes] : opened) {
        EXPECT_EQ(closes, 1) << "platform session " << handle << " closed " << closes << " times:\n"
                             << log;
    }
    EXPECT_EQ(closedAtExit, 2) << "sessions 1 and 3 were open at exit:\n" << log;
}

}  // namespace
