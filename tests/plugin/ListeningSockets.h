#pragma once

// The TCP sockets this process listens on, read from /proc: the addresses
// the kernel reports, not what the code under test says about itself.

#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

struct ListeningSocket
{
    std::string address;   // dotted IPv4
    int port;
};

inline std::vector<ListeningSocket> listeningSocketsOfThisProcess()
{
    // Inodes of this process's sockets.
    std::set<std::string> inodes;
    if (DIR* dir = opendir ("/proc/self/fd"))
    {
        while (auto* entry = readdir (dir))
        {
            char target[256];
            const auto path = std::string ("/proc/self/fd/") + entry->d_name;
            const auto n = readlink (path.c_str(), target, sizeof (target) - 1);
            if (n <= 0)
                continue;
            const std::string link (target, (size_t) n);
            if (link.rfind ("socket:[", 0) == 0)
                inodes.insert (link.substr (8, link.size() - 9));
        }
        closedir (dir);
    }

    std::vector<ListeningSocket> result;
    std::ifstream tcp ("/proc/net/tcp");
    std::string line;
    std::getline (tcp, line);   // the header
    while (std::getline (tcp, line))
    {
        std::istringstream fields (line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (state != "0A" || inodes.count (inode) == 0)   // 0A: listening
            continue;
        const auto colon = local.find (':');
        const unsigned long addr = std::stoul (local.substr (0, colon), nullptr, 16);   // little-endian order
        std::ostringstream dotted;
        dotted << (addr & 0xff) << '.' << ((addr >> 8) & 0xff) << '.' << ((addr >> 16) & 0xff) << '.' << ((addr >> 24) & 0xff);
        result.push_back ({ dotted.str(), (int) std::stoul (local.substr (colon + 1), nullptr, 16) });
    }
    return result;
}

// The sockets this process listens on now that were not in before (by port).
inline std::vector<ListeningSocket> newListeningSockets (const std::vector<ListeningSocket>& before)
{
    std::vector<ListeningSocket> added;
    for (auto& s : listeningSocketsOfThisProcess())
    {
        bool known = false;
        for (auto& b : before)
            known = known || b.port == s.port;
        if (! known)
            added.push_back (s);
    }
    return added;
}
