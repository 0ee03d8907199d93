/*
 * Starts a helper process with its standard input and output on two pipes and drives it line by
 * line. The constructor keeps the parent's ends as toPeer and fromPeer; writeLine sends whole
 * lines, readLine collects bytes into buffered and hands back one line at a time, and finish
 * closes the peer's input, waits for it to exit and then closes the reading end.
 */
#include "support/peerprocess.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

PeerProcess::PeerProcess(const std::vector<std::string>& argv)
{
    int in[2], out[2];
    // The pipes are close-on-exec, so the child keeps only the ends duplicated onto 0 and 1, since
    // dup2 clears the flag on the copy.
    if (pipe2(in, O_CLOEXEC) != 0)
        return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);

    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t child;
    // When the spawn fails, pid stays -1 and isRunning reports false.
    if (posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ) == 0)
        pid = child;
    posix_spawn_file_actions_destroy(&actions);

    // The parent closes the child's ends, so the peer sees end-of-file on its input once toPeer
    // closes, and readLine sees end-of-file once the peer exits.
    close(in[0]);
    close(out[1]);
    toPeer = in[1];
    fromPeer = out[0];
}

PeerProcess::~PeerProcess()
{
    finish();
}

bool PeerProcess::writeLine(const std::string& line)
{
    if (toPeer < 0)
        return false;
    // A peer that has gone would raise SIGPIPE; the code under test must
    // not rely on SIGPIPE being ignored, so the test does not ignore it.
    pollfd pfd{toPeer, POLLOUT, 0};
    // Waits at most one second for room in the pipe; an error or hang-up means the peer's reading
    // end has gone.
    if (poll(&pfd, 1, 1000) != 1 || (pfd.revents & (POLLERR | POLLHUP)) != 0)
        return false;
    std::string text = line + "\n";
    const char* p = text.data();
    size_t left = text.size();
    // Repeats after partial writes and after EINTR until the whole line is out.
    while (left > 0) {
        ssize_t n = write(toPeer, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= (size_t)n;
    }
    return true;
}

bool PeerProcess::readLine(std::string& line, int timeoutMs)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // A line already buffered is returned before any read, as one read may bring several: with
        // "a\nb\n" buffered, "a" comes back and "b\n" stays.
        const auto nl = buffered.find('\n');
        if (nl != std::string::npos) {
            line = buffered.substr(0, nl);
            buffered.erase(0, nl + 1);
            return true;
        }
        if (fromPeer < 0)
            return false;
        // The time left is recomputed on each pass, so all polls together stay within timeoutMs.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0)
            return false;
        pollfd pfd{fromPeer, POLLIN, 0};
        const int r = poll(&pfd, 1, (int)left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = read(fromPeer, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // At end-of-file the descriptor is closed and the loop goes on, so lines still buffered
        // are handed out first; a last piece without a newline is never returned.
        if (n <= 0) {
            close(fromPeer);
            fromPeer = -1;
            continue;
        }
        buffered.append(chunk, (size_t)n);
    }
}

int PeerProcess::finish()
{
    // Input is closed before waiting, so a peer that reads until end-of-file can end instead of
    // blocking waitpid.
    if (toPeer >= 0) {
        close(toPeer);
        toPeer = -1;
    }
    int status = -1;
    if (pid > 0) {
        // With no child, or on a second call, status stays -1.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
    }
    if (fromPeer >= 0) {
        close(fromPeer);
        fromPeer = -1;
    }
    return status;
}
