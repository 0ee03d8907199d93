/*
 * peerprocess.h: a helper program (a Python script playing the other end of a
 * socket, say) run beside a test and driven line by line: the test writes
 * command lines to its standard input and reads its answer lines from its
 * standard output. Its standard error goes to the test's.
 */
#ifndef LIRENTA_TESTS_PEERPROCESS_H
#define LIRENTA_TESTS_PEERPROCESS_H

#include <string>
#include <sys/types.h>
#include <vector>

class PeerProcess
{
public:
    /* Starts argv[0] (searched in PATH) with the arguments. */
    explicit PeerProcess(const std::vector<std::string>& argv);
    /* Closes its standard input and waits for it to end. */
    ~PeerProcess();

    bool isRunning() const { return pid > 0; }

    /* Writes one line (a newline is added). */
    bool writeLine(const std::string& line);

    /* The next line without its newline; false after timeoutMs or at the end. */
    bool readLine(std::string& line, int timeoutMs);

    /* Closes its standard input and waits for it; its exit status. */
    int finish();

    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

private:
    pid_t pid = -1;
    int toPeer = -1, fromPeer = -1;
    std::string buffered;
};

#endif
