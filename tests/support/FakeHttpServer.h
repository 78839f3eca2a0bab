#pragma once
// A TCP server on 127.0.0.1 for the master-server client's tests: records each request (the
// bytes up to the blank line) and answers with canned parts, pausing between them so that each
// part reaches the client as a receive of its own, then closes.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class FakeHttpServer
{
public:
    FakeHttpServer()
    {
        listenFd = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listenFd, 8);
        socklen_t len = sizeof a;
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        worker = std::thread([this] { Serve(); });
    }
    ~FakeHttpServer()
    {
        stop = true;
        worker.join();
        close(listenFd);
    }

    // Parts of the reply to every later request.
    void Reply(std::vector<std::string> parts)
    {
        std::lock_guard<std::mutex> lock(mutex);
        replyParts = std::move(parts);
    }
    // Accept connections but never answer or close (a stuck master server).
    void Stall(bool on) { stall = on; }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    uint16_t Port() const { return port; }

private:
    void Serve()
    {
        while (!stop)
        {
            pollfd p{listenFd, POLLIN, 0};
            if (poll(&p, 1, 20) != 1)
                continue;
            int fd = accept(listenFd, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::string got;
            char buf[512];
            while (got.find("\n\n") == std::string::npos && got.size() < 8192)
            {
                pollfd q{fd, POLLIN, 0};
                if (poll(&q, 1, 2000) != 1)
                    break;
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                got.append(buf, static_cast<size_t>(n));
            }
            std::vector<std::string> parts;
            {
                std::lock_guard<std::mutex> lock(mutex);
                requests.push_back(got);
                parts = replyParts;
            }
            while (stall && !stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (size_t i = 0; i < parts.size(); ++i)
            {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(60));
                send(fd, parts[i].data(), parts[i].size(), MSG_NOSIGNAL);
            }
            close(fd);
        }
    }

    int listenFd = -1;
    uint16_t port = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> stall{false};
    std::mutex mutex;
    std::vector<std::string> replyParts;
    std::vector<std::string> requests;
    std::thread worker;
};
